# Shared by ./play, ./check and .ci/run: the package list and the build.
# Source it from the repository root.

BB_ROOT=$(pwd)
BB_JOBS=${BB_JOBS:-$(nproc 2>/dev/null || echo 2)}

bb_packages() {
  grep -v '^[[:space:]]*\(#\|$\)' "$BB_ROOT/scripts/debian-packages.txt"
}

# bb_installed PKG: whether Debian has PKG installed.
bb_installed() {
  dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

bb_missing_packages() {
  for p in $(bb_packages); do
    bb_installed "$p" || echo "$p"
  done
}

# bb_as_root PACKAGES...: sets as_root to how to run a command as root
# (nothing as root, else sudo); otherwise says the packages are missing and
# fails.
bb_as_root() {
  if [ "$(id -u)" = 0 ]; then
    as_root=""
  elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
  else
    echo "Missing Debian packages (run as root or install them):" "$@" >&2
    return 1
  fi
}

# Installs the packages of the list that are missing: as root directly, else
# through sudo; otherwise says what is missing and fails.
bb_install_missing() {
  missing=$(bb_missing_packages)
  [ -z "$missing" ] && return 0
  echo "Installing Debian packages:" $missing >&2
  bb_as_root $missing || return 1
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update >&2 &&
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2
}

# bb_configure DIR [cmake options...]: a RelWithDebInfo build tree.
bb_configure() {
  dir=$1
  shift
  cmake -S "$BB_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >&2
}

# bb_compile DIR [targets...]: builds the targets (all without any) on every core.
bb_compile() {
  dir=$1
  shift
  targets=""
  for bb_target in "$@"; do targets="$targets --target $bb_target"; done
  cmake --build "$dir" -j "$BB_JOBS" $targets >&2
}

# Tests never need a display or a sound card.
bb_headless_env() {
  export SDL_AUDIODRIVER=dummy
  export SDL_VIDEODRIVER=dummy
}
