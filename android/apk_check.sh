#!/bin/sh
# Assembles the app's APK as far as Debian's Android tools go, and checks it:
# the manifest merged as the Gradle plugin merges it (package, versions,
# uses-sdk from app/build.gradle), the resources (label, launcher icon at
# every density, the FileProvider's paths) linked against the framework,
# the asset pack under assets/ with the sounds stored uncompressed, aligned,
# signed with a throwaway key, verified by apksigner, and read back with
# aapt dump badging. There is no classes.dex (no d8 here) and no lib/ (no
# NDK): what those need is checked on a machine with the SDK and NDK.
#
# usage: apk_check.sh REPO PACK_DIR LAUNCHER_RES_DIR OUT_DIR
# BB_ANDROID_FRAMEWORK: the framework resources (android-framework-res).
set -eu
repo=$1 pack=$2 icons=$3 out=$4
framework=${BB_ANDROID_FRAMEWORK:-/usr/share/android-framework-res/framework-res.apk}
app=$repo/android/app
gradle=$app/build.gradle
manifest=$app/src/main/AndroidManifest.xml

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The framework Debian ships is API 29's: attributes of later levels are
# unknown to it. Those the manifest uses are named here with their level;
# they are checked in the source manifest and left out of the linked one.
# Any other attribute the framework does not know fails the link.
later_attributes="enableOnBackInvokedCallback:33"

for tool in aapt2 aapt zipalign apksigner keytool; do
  command -v $tool >/dev/null || fail "$tool is missing (scripts/debian-packages.txt)"
done
[ -f "$framework" ] || fail "no framework resources at $framework (android-framework-res)"

# defaultConfig values, one per line in build.gradle: "    minSdk 21", "    versionName '1.0'".
value() {
  v=$(sed -n "s/^[[:space:]]*$1[[:space:]]\{1,\}'\{0,1\}\([^' ]*\)'\{0,1\}[[:space:]]*\$/\1/p" "$gradle" | head -n 1)
  [ -n "$v" ] || fail "no $1 in $gradle"
  echo "$v"
}
app_id=$(value applicationId)
min_sdk=$(value minSdk)
target_sdk=$(value targetSdk)
compile_sdk=$(value compileSdk)
version_code=$(value versionCode)
version_name=$(value versionName)
[ "$target_sdk" -ge 35 ] || fail "targetSdk $target_sdk: the store takes 35 or later"
[ "$compile_sdk" -ge "$target_sdk" ] || fail "compileSdk $compile_sdk is below targetSdk $target_sdk"

rm -rf "$out"
mkdir -p "$out"

# Back callbacks: opted in (from API 33 the back key comes through them, and
# from a target of 36 only through them).
grep -q 'android:enableOnBackInvokedCallback="true"' "$manifest" \
  || fail "the manifest does not opt in to back callbacks (android:enableOnBackInvokedCallback)"

# The manifest as the Gradle plugin merges it.
strip=""
for a in $later_attributes; do
  strip="$strip -e s/[[:space:]]android:${a%%:*}=\"[^\"]*\"//"
done
# shellcheck disable=SC2086
sed -e "s|<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\">|<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"$app_id\" android:versionCode=\"$version_code\" android:versionName=\"$version_name\">\n    <uses-sdk android:minSdkVersion=\"$min_sdk\" android:targetSdkVersion=\"$target_sdk\" />|" \
    -e "s|\${applicationId}|$app_id|g" $strip "$manifest" > "$out/AndroidManifest.xml"
grep -q "<uses-sdk" "$out/AndroidManifest.xml" || fail "the manifest's root element is not the expected one"

# Resources: the app's own and the launcher icon the pack generator drew.
for d in mdpi hdpi xhdpi xxhdpi xxxhdpi; do
  [ -f "$icons/mipmap-$d/ic_launcher.png" ] || fail "no launcher icon for $d in $icons"
done
mkdir -p "$out/icons/res"
cp -R "$icons"/mipmap-* "$out/icons/res/"
aapt2 compile --dir "$app/src/main/res" -o "$out/app-res.zip"
aapt2 compile --dir "$out/icons/res" -o "$out/icon-res.zip"

# The pack as assets, without the build's own dot files.
mkdir -p "$out/assets"
(cd "$pack" && find . -maxdepth 1 -type f ! -name '.*' -exec cp {} "$out/assets/" \;)
[ -f "$out/assets/ZBR_MainScreen.mp3" ] || fail "no asset pack in $pack"

aapt2 link -o "$out/unaligned.apk" -I "$framework" --manifest "$out/AndroidManifest.xml" \
  -A "$out/assets" -0 mp3 -0 m4a -0 ogg -0 wav "$out/app-res.zip" "$out/icon-res.zip"

zipalign -p -f 4 "$out/unaligned.apk" "$out/aligned.apk"
zipalign -c -p 4 "$out/aligned.apk" >/dev/null || fail "the APK is not aligned"

# A throwaway key, made for this run only.
keytool -genkeypair -keystore "$out/throwaway.p12" -storetype PKCS12 -storepass throwaway \
  -alias throwaway -keyalg RSA -keysize 2048 -validity 1 -dname "CN=Bus Buddies throwaway" >/dev/null 2>&1 \
  || fail "keytool could not make a key"
apksigner sign --ks "$out/throwaway.p12" --ks-pass pass:throwaway --ks-key-alias throwaway \
  --out "$out/app.apk" "$out/aligned.apk"
apksigner verify --verbose "$out/app.apk" > "$out/verify.txt" || fail "apksigner does not verify the APK"
grep -q "^Verifies" "$out/verify.txt" || fail "apksigner: $(cat "$out/verify.txt")"
grep -q "v2 scheme (APK Signature Scheme v2): true" "$out/verify.txt" || fail "not signed with scheme v2"

aapt dump badging "$out/app.apk" > "$out/badging.txt" 2>&1 || fail "aapt cannot read the APK: $(cat "$out/badging.txt")"
expect() {
  grep -qF -- "$1" "$out/badging.txt" || fail "badging lacks $1 (it has: $(cat "$out/badging.txt"))"
}
expect "package: name='$app_id' versionCode='$version_code' versionName='$version_name'"
expect "sdkVersion:'$min_sdk'"
expect "targetSdkVersion:'$target_sdk'"
expect "launchable-activity: name='org.busbuddies.app.BusBuddiesActivity'"
expect "application-label:'Bus Buddies'"
expect "uses-gl-es: '0x20000'"
for density in 160 240 320 480 640; do
  expect "application-icon-$density:'res/mipmap-"
done

aapt dump xmltree "$out/app.apk" AndroidManifest.xml > "$out/manifest-tree.txt"
grep -q "android:authorities(0x[0-9a-f]*)=\"$app_id.files\"" "$out/manifest-tree.txt" \
  || fail "no FileProvider authority $app_id.files in the manifest"

# Sounds stored, never compressed: the media classes open them as file descriptors.
aapt list -v "$out/app.apk" > "$out/list.txt"
sounds=$(grep -cE ' assets/.*\.(mp3|m4a|ogg|wav)$' "$out/list.txt" || true)
[ "$sounds" -gt 0 ] || fail "no sounds under assets/"
compressed=$(grep -E ' assets/.*\.(mp3|m4a|ogg|wav)$' "$out/list.txt" | grep -v ' Stored ' || true)
[ -z "$compressed" ] || fail "sounds compressed in the APK: $compressed"
packed=$(grep -c ' assets/' "$out/list.txt" || true)
files=$(find "$out/assets" -type f | wc -l)
[ "$packed" -eq "$files" ] || fail "$packed assets in the APK, $files in the pack"

echo "ok: $app_id $version_name, SDK $min_sdk..$target_sdk, $files assets ($sounds sounds stored), signed and verified"
echo "not checked here (API 29 framework): $later_attributes"
