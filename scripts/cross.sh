#!/bin/sh
# Cross builds for the processors Android ships on, tested under qemu-user:
#
#   scripts/cross.sh [arm64] [armhf] [-- CTEST_ARGS...]
#
# arm64 is Android's arm64-v8a, armhf its armeabi-v7a (32-bit). Each builds
# with Debian's cross compiler and the target's own libraries in
# build-ARCH/ (toolchains in scripts/toolchains/) and runs its whole CTest
# suite through CMake's cross-compiling emulator (qemu-aarch64, qemu-arm);
# CTEST_ARGS narrow it (e.g. -- -R core_tests). With no architecture, both.
# As root (or through sudo) it first installs what it needs: the native
# packages of scripts/debian-packages.txt, the cross compilers, qemu-user,
# and the :arm64 / :armhf builds of the -dev packages of that list plus
# Mesa's drivers. The JVM tests load the library into a JVM of the target:
# its Java runtime package is downloaded and unpacked into build-ARCH/ (not
# installed, so the machine's own java stays as it is).
#
# BB_JOBS sets the build's and CTest's parallelism, as everywhere;
# BB_CROSS_BUILD_ONLY=1 stops after the build; BB_CROSS_TARGETS="a b ..."
# builds only those targets (and what they need) instead of everything, for
# a run that starts only some of the suites.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh

arches=""
while [ $# -gt 0 ]; do
  case $1 in
    arm64 | armhf) arches="$arches $1" ;;
    --) shift; break ;;
    *) echo "usage: scripts/cross.sh [arm64] [armhf] [-- CTEST_ARGS...]" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$arches" ] || arches="arm64 armhf"

triplet() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
  esac
}

# The packages one architecture needs, as NAME:ARCH, and its cross compiler.
cross_packages() {
  for p in $(bb_packages | grep -- '-dev$' | grep -v '^nlohmann-json3-dev$') libegl-mesa0 libgl1-mesa-dri; do
    echo "$p:$1"
  done
  echo "g++-$(triplet "$1")"
}

cross_install() {
  missing=""
  for a in $arches; do
    for p in $(cross_packages "$a") qemu-user; do
      bb_installed "$p" || missing="$missing $p"
    done
  done
  [ -z "$missing" ] && return 0
  bb_as_root $missing || return 1
  echo "Installing Debian packages:" $missing >&2
  for a in $arches; do
    dpkg --print-foreign-architectures | grep -qx "$a" || $as_root dpkg --add-architecture "$a"
  done
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update >&2
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2
}

# target_java ARCH DIR: prints the java of a Java runtime for ARCH unpacked
# into DIR/target-jre (downloaded once); nothing when that fails.
target_java() {
  jre="$2/target-jre"
  java="$jre/usr/lib/jvm/java-17-openjdk-$1/bin/java"
  if [ ! -x "$java" ]; then
    rm -rf "$jre"
    mkdir -p "$jre/deb"
    (cd "$jre/deb" && apt-get download "openjdk-17-jre-headless:$1" >&2) &&
      dpkg-deb -x "$jre"/deb/openjdk-17-jre-headless_*.deb "$jre" || { echo "$1: no Java runtime" >&2; return 0; }
    # Its configuration links point into /etc: into the unpacked /etc instead.
    find "$jre/usr/lib/jvm" -type l | while read -r l; do
      t=$(readlink "$l")
      case $t in /etc/*) [ -e "$jre$t" ] && ln -sfn "$jre$t" "$l" ;; esac
    done
  fi
  [ -x "$java" ] && echo "$java"
  return 0
}

bb_install_missing
cross_install

bb_headless_env
# llvmpipe starts a thread per core for each GL test; under qemu a few
# threads do nearly as well, and tests run side by side anyway.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
for a in $arches; do
  t=$(triplet "$a")
  dir="$BB_ROOT/build-$a"
  echo "=== $(date +%T) $a: build in $dir" >&2
  # The asset generator runs under qemu too, where a child it starts (ffmpeg,
  # espeak-ng) now and then sticks before it runs the program when another
  # thread of the generator is busy at the fork: seen with 16 threads and
  # with 2, never with 1. The packs that start programs get one thread, the
  # square fixtures (which start none) at most 4.
  gen_jobs=$BB_JOBS
  [ "$gen_jobs" -le 4 ] || gen_jobs=4
  bb_configure "$dir" "-DCMAKE_TOOLCHAIN_FILE=$BB_ROOT/scripts/toolchains/$t.cmake" \
    -DBB_ASSET_JOBS="$gen_jobs" -DBB_ASSET_TOOL_JOBS=1 "-DBB_TARGET_JAVA=$(target_java "$a" "$dir")" ${BB_CMAKE_OPTIONS:-}
  # shellcheck disable=SC2086 # a list of target names
  bb_compile "$dir" ${BB_CROSS_TARGETS:-}
  [ "${BB_CROSS_BUILD_ONLY:-0}" = 1 ] && continue
  echo "=== $(date +%T) $a: tests under $(sed -n 's/^set(BB_CROSS_QEMU \(.*\))$/\1/p' "scripts/toolchains/$t.cmake")" >&2
  ctest --test-dir "$dir" --output-on-failure -j "$BB_JOBS" "$@"
done
echo "=== $(date +%T) done" >&2
