#!/usr/bin/env bash
# The Debian package, made as `bash scripts/package` makes it but into a scratch directory:
# its name, its Depends, its file list, and, unpacked into a scratch root with dpkg -x, an
# installed tvl that builds a GB2312 book from a directory without ./font.
#   deb_test.sh BUILD_DIR SOURCE_DIR NM
set -euo pipefail
build=${1:?usage: deb_test.sh BUILD_DIR SOURCE_DIR NM}
source=${2:?}
nm=${3:?}
command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
  { echo "SKIP: dpkg-dev is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$work/out/tavolin_${version}_${arch}.deb
[ -n "$version" ] && [ -f "$deb" ] || fail "no tavolin_${version}_${arch}.deb: $(ls "$work/out")"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in unifont libc6 libstdc++6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[[ $depends == *"fonts-wqy-zenhei | fonts-noto-cjk"* ]] ||
  fail "Depends lacks a font with Chinese characters: $depends"
if [ -x "$build/bin/tavolin" ]; then
  [[ $depends == *libqt6widgets6* ]] || fail "Depends lacks the Qt widgets library: $depends"
fi

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/files"
listed() { grep -qx -- "$1" "$work/files" || fail "the package lacks $1"; }
for file in /usr/bin/tvl /usr/bin/handheld-sim \
            /usr/share/man/man1/tvl.1.gz /usr/share/man/man1/tavolin.1.gz \
            /usr/share/man/man1/handheld-sim.1.gz /usr/share/bash-completion/completions/tvl \
            /usr/share/applications/tavolin.desktop /usr/share/tavolin/font/GB2312X16.fft \
            /usr/share/icons/hicolor/scalable/apps/tavolin.svg \
            /usr/lib/udev/rules.d/60-tavolin.rules \
            /usr/include/tavolin/halyard.h /usr/include/tavolin/coriol.h \
            /usr/include/tavolin/beacon.h /usr/share/doc/tavolin/copyright; do
  listed "$file"
done
for lib in halyard coriol beacon; do
  grep -qE "^/usr/lib/([^/]+/)?lib$lib\.so\.1$" "$work/files" || fail "the package lacks lib$lib.so.1"
done
[ -x "$build/bin/tavolin" ] && listed /usr/bin/tavolin
if grep -v '^/usr/' "$work/files" | grep -q .; then
  fail "files outside /usr: $(grep -v '^/usr/' "$work/files" | tr '\n' ' ')"
fi

root=$work/root
dpkg -x "$deb" "$root"
libdir=$(dirname "$(grep -E '/libhalyard\.so\.1$' "$work/files")")
sh "$source/tests/usb/check_exports.sh" "$nm" \
  "$root$libdir/libhalyard.so.1" "$source/tests/usb/halyard_exports.txt" \
  "$root$libdir/libcoriol.so.1" "$source/tests/usb/coriol_exports.txt" ||
  fail "the packaged libraries export other symbols"

home=$work/home
mkdir -p "$home"
cd "$home"
printf '\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\r\n' >shu.txt  # GB2312 text
env -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/tvl" build shu.txt -o shu.tvl --codepage 2 \
  >out 2>err || fail "the packaged tvl could not build a GB2312 book: $(cat err)"
"$root/usr/bin/tvl" info shu.tvl | grep -q '^font family: *GB2312X16$' ||
  fail "the book is not in GB2312X16"
# The copyright file names the licences of ours and of what the package carries from others,
# and the packaged tvl says its version.
copyright=$root/usr/share/doc/tavolin/copyright
for licence in "License: MIT" "License: GPL-2+" "GNU Unifont" "misc-fixed" "public domain"; do
  grep -q "$licence" "$copyright" || fail "the copyright file does not say $licence"
done
[ "$("$root/usr/bin/tvl" --version)" = "tvl (Tavolin) $version" ] ||
  fail "tvl --version says $("$root/usr/bin/tvl" --version)"
echo "package $(basename "$deb") checked"
