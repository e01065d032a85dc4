#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the files land where GNUInstallDirs puts them, the
# libraries carry their sonames and still export exactly their entry points, a host program
# builds against them with their pkg-config file alone, the desktop file and the AppStream
# entry pass their validators, and the installed tvl, run from a home directory without
# ./font, finds the installation's GB2312 glyph file, also once the tree is moved.
#   install_test.sh BUILD_DIR SOURCE_DIR NM CONFIGURED_PREFIX
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR NM CONFIGURED_PREFIX}
source=${2:?}
nm=${3:?}
configured_prefix=${4:?}
# The libraries go to lib/ below any prefix, as for the default /usr/local, except in a build
# configured for /usr itself, whose library folder on Debian is the multiarch one.
libdir=lib
if [[ $configured_prefix =~ ^/usr/?$ ]] && command -v dpkg-architecture >/dev/null; then
  libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install failed"
}

expected=(
  bin/tvl bin/handheld-sim
  "$libdir/libhalyard.so.1" "$libdir/libcoriol.so.1" "$libdir/libbeacon.so.1"
  "$libdir/libhalyard.so" "$libdir/libcoriol.so" "$libdir/libbeacon.so"
  include/tavolin/halyard.h include/tavolin/coriol.h include/tavolin/beacon.h
  "$libdir/pkgconfig/tavolin-usb.pc"
  share/metainfo/org.tavolin.Tavolin.metainfo.xml
  share/man/man1/tvl.1.gz share/man/man1/tavolin.1.gz share/man/man1/handheld-sim.1.gz
  share/bash-completion/completions/tvl
  share/applications/tavolin.desktop
  share/icons/hicolor/scalable/apps/tavolin.svg
  lib/udev/rules.d/60-tavolin.rules
  share/tavolin/font/GB2312X16.fft
  share/doc/tavolin/copyright
  share/doc/tavolin/README.md share/doc/tavolin/docs/window.md share/doc/tavolin/docs/main-window.png
)
if [ -x "$build/bin/tavolin" ]; then
  expected+=(bin/tavolin)
  for size in 16 32 48 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/tavolin.png")
  done
fi
# A page for each tvl command, tvl-NAME(1).
commands=$("$build/bin/tvl" --help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit }
                                          on && /^  [a-z0-9]/ { print $1 }')
[ -n "$commands" ] || fail "no commands read from tvl --help"
for command in $commands; do expected+=("share/man/man1/tvl-$command.1.gz"); done
for file in "${expected[@]}"; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(stat -c %s "$prefix/share/tavolin/font/GB2312X16.fft")" = 243648 ] ||
  fail "the installed GB2312X16.fft is not 243648 bytes"
if [ -e "$prefix/share/icons/hicolor/48x48/apps/tavolin.png" ]; then
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  size=$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/48x48/apps/tavolin.png" | tr -s ' ')
  [ "$size" = " 0 0 0 48 0 0 0 48" ] || fail "the 48x48 icon is$size"
fi

# man finds the pages in the installed tree, as it does below a prefix on the PATH; they, the
# menu entry and the pkg-config file name the version that tvl says, the project's.
version=$("$prefix/bin/tvl" --version | sed -n 's/^tvl (Tavolin) //p')
[ -n "$version" ] || fail "tvl --version says $("$prefix/bin/tvl" --version)"
for page in tvl tvl-build tavolin handheld-sim; do
  MANWIDTH=80 man -M "$prefix/share/man" "$page" 2>/dev/null | grep "^NAME" >/dev/null ||
    fail "man -M $prefix/share/man $page shows no page"
  title=$(zcat "$prefix/share/man/man1/$page.1.gz" | sed -n 1p)
  [[ $title == *"\"Tavolin $version\""* ]] || fail "$page.1 is not of Tavolin $version: $title"
done
grep -qx "X-Tavolin-Version=$version" "$prefix/share/applications/tavolin.desktop" ||
  fail "the desktop file is not of version $version"

# Sonames, and the dependencies between the libraries resolved beside each other.
for lib in halyard coriol beacon; do
  soname=$(objdump -p "$prefix/$libdir/lib$lib.so.1" | awk '$1 == "SONAME" { print $2 }')
  [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib's soname is '$soname'"
done
objdump -p "$prefix/$libdir/libcoriol.so.1" | grep >/dev/null 'NEEDED *libhalyard.so.1' ||
  fail "libcoriol.so.1 does not name libhalyard.so.1"
sh "$source/tests/usb/check_exports.sh" "$nm" \
  "$prefix/$libdir/libhalyard.so.1" "$source/tests/usb/halyard_exports.txt" \
  "$prefix/$libdir/libcoriol.so.1" "$source/tests/usb/coriol_exports.txt" ||
  fail "the installed libraries export other symbols"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/tavolin.desktop" || fail "desktop file"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.tavolin.Tavolin.metainfo.xml" \
    >"$work/appstream" 2>&1 || { cat "$work/appstream"; fail "appstreamcli validate"; }
fi
grep -qx 'Exec=tavolin %F' "$prefix/share/applications/tavolin.desktop" || fail "desktop Exec"
grep -qx 'GenericName=E-book sender for handhelds' "$prefix/share/applications/tavolin.desktop" ||
  fail "desktop GenericName"
grep -qx 'MimeType=text/plain;application/epub+zip;application/x-fictionbook+xml;application/x-zip-compressed-fb2;text/html;application/xhtml+xml;application/pdf;' \
  "$prefix/share/applications/tavolin.desktop" || fail "MimeType"

# A user's first book, from a home directory that has no ./font and no data directory.
home=$work/home
mkdir -p "$home"
cd "$home"
printf '\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\r\n' >shu.txt  # GB2312 text
env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/tvl" build shu.txt -o shu.tvl --codepage gb2312 \
  >out 2>err || fail "the installed tvl could not build a GB2312 book: $(cat err)"
"$prefix/bin/tvl" info shu.tvl | grep -q '^font family: *GB2312X16$' ||
  fail "the book is not in GB2312X16: $("$prefix/bin/tvl" info shu.tvl)"
fonts=$(env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/tvl" fonts)
grep -qx "font directory: $prefix/share/tavolin/font/ (the installation's)" <<<"$fonts" ||
  fail "tvl fonts read another font directory: $fonts"
bash "$source/tests/packaging/usb_host_check.sh" "$prefix/$libdir/pkgconfig" "$version"
# The installation works wherever the tree is moved, its pkg-config file too.
mv "$prefix" "$work/moved"
env -u XDG_DATA_HOME HOME="$home" "$work/moved/bin/tvl" fonts |
  grep -qx "font directory: $work/moved/share/tavolin/font/ (the installation's)" ||
  fail "a moved installation does not find its fonts"
bash "$source/tests/packaging/usb_host_check.sh" "$work/moved/$libdir/pkgconfig" "$version"
echo "installed and ran from $prefix"
