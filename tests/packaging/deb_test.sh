#!/usr/bin/env bash
# The Debian packages, made by `bash scripts/package --out` into a scratch directory: the set
# of packages, their fields, who each file belongs to, the libraries' symbols files against
# what they export, lintian's verdict, the AppStream entry, and, unpacked into a scratch root,
# a tvl that builds a GB2312 book from a directory without ./font and a host program built
# with the development package's pkg-config file.
#   deb_test.sh SOURCE_DIR NM
set -euo pipefail
source=${1:?usage: deb_test.sh SOURCE_DIR NM}
nm=${2:?usage: deb_test.sh SOURCE_DIR NM}
for program in dpkg-buildpackage dh dpkg-architecture; do
  command -v $program >/dev/null || { echo "SKIP: $program is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The builder's name in the form "Name <address>" of DEBEMAIL alone; the options of the
# caller's environment are not this test's.
maintainer="Tavolin Package Test <package-test@example.org>"
env -u DEB_BUILD_OPTIONS -u DEBFULLNAME -u NAME -u EMAIL DEBEMAIL="$maintainer" \
  bash "$source/scripts/package" --out "$work/out" >"$work/package.log" 2>&1 || {
  cat "$work/package.log"
  fail "scripts/package failed"
}
out=$work/out
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch

# The set of packages: the five, with the debug symbols of those that hold programs or
# libraries, all of one version.
deb=$(ls "$out"/tavolin_*_"$arch".deb) || fail "no tavolin package: $(ls "$out")"
version=$(dpkg-deb -f "$deb" Version)
packages=(tavolin libhalyard1 libcoriol1 libbeacon1 libtavolin-usb-dev)
expected=$(for p in "${packages[@]}"; do
  echo "${p}_${version}_$arch.deb"
  [ "$p" = libtavolin-usb-dev ] || echo "${p}-dbgsym_${version}_$arch.deb"
done | sort)
got=$(cd "$out" && printf '%s\n' *.deb | sort)
[ "$got" = "$expected" ] ||
  fail "the packages are $(tr '\n' ' ' <<<"$got"), not $(tr '\n' ' ' <<<"$expected")"
debs=()
for p in "${packages[@]}"; do debs+=("$out/${p}_${version}_$arch.deb"); done

# field PACKAGE FIELD
field() { dpkg-deb -f "$out/${1}_${version}_$arch.deb" "$2"; }
# has PACKAGE FIELD ITEM: the comma-separated FIELD of PACKAGE holds ITEM (as it is, or with a
# version after it).
has() {
  local value
  value=$(field "$1" "$2")
  [[ ", $value," == *", $3"[\ ,]* ]] || fail "$1's $2 lacks '$3': $value"
}
for p in "${packages[@]}"; do
  [ "$(field "$p" Maintainer)" = "$maintainer" ] ||
    fail "$p's Maintainer is $(field "$p" Maintainer)"
done
for item in unifont "fonts-wqy-zenhei | fonts-noto-cjk" libc6 libstdc++6 libqt6widgets6; do
  has tavolin Depends "$item"
done
has tavolin Recommends qt6-translations-l10n
# What the build made of other packages' data: the glyph file of unifont's glyphs, the
# dictionaries of libopencc-data compiled in.
built_using="opencc (= $(dpkg-query -f '${source:Version}' -W libopencc-data)),"
built_using+=" unifont (= $(dpkg-query -f '${source:Version}' -W unifont))"
[ "$(field tavolin Built-Using)" = "$built_using" ] ||
  fail "tavolin's Built-Using is '$(field tavolin Built-Using)', not $built_using"
has libhalyard1 Depends libbeacon1
has libcoriol1 Depends libhalyard1
has libcoriol1 Depends libc6
for lib in libhalyard1 libcoriol1 libbeacon1; do
  has libtavolin-usb-dev Depends "$lib (= $version)"
  [ "$(field $lib Multi-Arch)" = same ] || fail "$lib is not Multi-Arch: same"
done

# Who holds which files: each file in one package only, all of them below /usr.
for p in "${packages[@]}"; do
  dpkg-deb -c "$out/${p}_${version}_$arch.deb" | awk '$1 !~ /^d/ { print $6 }' |
    sed 's|^\./|/|' | sort >"$work/$p.files"
done
twice=$(sort "$work"/*.files | uniq -d)
[ -z "$twice" ] || fail "files in more than one package: $twice"
outside=$(cat "$work"/*.files | grep -v '^/usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
# holds PACKAGE FILE...
holds() {
  local p=$1 file
  shift
  for file in "$@"; do grep -qxF -- "$file" "$work/$p.files" || fail "$p lacks $file"; done
}
holds tavolin /usr/bin/tvl /usr/bin/tavolin /usr/bin/handheld-sim \
  /usr/share/man/man1/tvl.1.gz /usr/share/man/man1/tavolin.1.gz \
  /usr/share/man/man1/handheld-sim.1.gz /usr/share/bash-completion/completions/tvl \
  /usr/share/applications/tavolin.desktop /usr/share/metainfo/org.tavolin.Tavolin.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/tavolin.svg \
  /usr/share/icons/hicolor/48x48/apps/tavolin.png /usr/lib/udev/rules.d/60-tavolin.rules \
  /usr/share/tavolin/font/GB2312X16.fft /usr/share/doc/tavolin/copyright \
  /usr/share/doc/tavolin/changelog.gz /usr/share/doc/tavolin/README.md \
  /usr/share/doc/tavolin/docs/window.md
for lib in halyard coriol beacon; do
  holds lib${lib}1 "$libdir/lib$lib.so.1.0.0" "$libdir/lib$lib.so.1"
  holds libtavolin-usb-dev "$libdir/lib$lib.so" "/usr/include/tavolin/$lib.h"
done
holds libtavolin-usb-dev "$libdir/pkgconfig/tavolin-usb.pc"

root=$work/root
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$root"; done

# Each library's symbols file lists exactly the names it exports, so that a name gained or
# lost shows in the package's dependencies; Halyard's and Coriol's are their entry points.
for lib in halyard coriol beacon; do
  dpkg-deb --ctrl-tarfile "$out/lib${lib}1_${version}_$arch.deb" | tar -x -O ./symbols \
    >"$work/$lib.symbols" || fail "lib${lib}1 has no symbols file"
  head -n 1 "$work/$lib.symbols" | grep -qx "lib$lib.so.1 lib${lib}1 #MINVER#" ||
    fail "lib${lib}1's symbols file is not for lib$lib.so.1: $(head -n 1 "$work/$lib.symbols")"
  listed=$(sed -n 's/^ \([^@ ]*\)@Base .*/\1/p' "$work/$lib.symbols" | LC_ALL=C sort)
  exported=$("$nm" -D --defined-only "$root$libdir/lib$lib.so.1" | awk '{ print $NF }' |
    LC_ALL=C sort)
  [ "$listed" = "$exported" ] ||
    fail "lib${lib}1's symbols file lists $(tr '\n' ' ' <<<"$listed"), the library exports" \
      "$(tr '\n' ' ' <<<"$exported")"
  dpkg-deb --ctrl-tarfile "$out/lib${lib}1_${version}_$arch.deb" | tar -x -O ./triggers |
    grep -qx 'activate-noawait ldconfig' || fail "lib${lib}1 does not trigger ldconfig"
done
sh "$source/tests/usb/check_exports.sh" "$nm" \
  "$root$libdir/libhalyard.so.1" "$source/tests/usb/halyard_exports.txt" \
  "$root$libdir/libcoriol.so.1" "$source/tests/usb/coriol_exports.txt" ||
  fail "the packaged libraries export other symbols"
bash "$source/tests/packaging/usb_host_check.sh" "$root$libdir/pkgconfig" "$version" "$root"

# The programs say the package's version, which is the project's.
[ "$("$root/usr/bin/tvl" --version)" = "tvl (Tavolin) $version" ] ||
  fail "tvl --version says $("$root/usr/bin/tvl" --version), the package is $version"
# A man page for each tvl command, tvl-NAME(1), beside tvl(1).
commands=$("$root/usr/bin/tvl" --help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit }
                                             on && /^  [a-z0-9]/ { print $1 }')
[ -n "$commands" ] || fail "no commands read from the packaged tvl --help"
for command in $commands; do holds tavolin "/usr/share/man/man1/tvl-$command.1.gz"; done
zcat "$root/usr/share/doc/tavolin/changelog.gz" >"$work/changelog"
head -n 1 "$work/changelog" | grep -qF "tavolin ($version) " ||
  fail "the changelog begins $(head -n 1 "$work/changelog")"
grep -qF " -- $maintainer  " "$work/changelog" || fail "the changelog is not signed by $maintainer"

# A user's first book, from a home directory that has no ./font and no data directory.
home=$work/home
mkdir -p "$home"
cd "$home"
printf '\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\r\n' >shu.txt  # GB2312 text
env -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/tvl" build shu.txt -o shu.tvl --codepage 2 \
  >out 2>err || fail "the packaged tvl could not build a GB2312 book: $(cat err)"
"$root/usr/bin/tvl" info shu.tvl | grep >/dev/null '^font family: *GB2312X16$' ||
  fail "the book is not in GB2312X16"

# The copyright file names the licences of ours and of what the package carries from others.
copyright=$root/usr/share/doc/tavolin/copyright
for licence in "License: MIT" "License: GPL-2+ with Font exception" "GNU Unifont" "misc-fixed" \
  "public domain" "License: MIT and Apache-2.0" "OpenCC"; do
  grep -q "$licence" "$copyright" || fail "the copyright file does not say $licence"
done

# The software centre's entry and the menu entry, as their own validators see them.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.tavolin.Tavolin.metainfo.xml" \
    >"$work/appstream" 2>&1 || { cat "$work/appstream"; fail "appstreamcli validate"; }
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/tavolin.desktop" || fail "desktop file"
fi

# lintian finds nothing to warn about, and any override in a package says why it is there.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$out"/*.deb >"$work/lintian" 2>&1 || {
    cat "$work/lintian"
    fail "lintian"
  }
  for overrides in "$root"/usr/share/lintian/overrides/*; do
    [ -e "$overrides" ] || continue
    awk '/^#/ { why = 1; next } /^[[:space:]]*$/ { next }
         !why { print FILENAME ": no reason before " $0; bad = 1 } { why = 0 }
         END { exit bad }' "$overrides" || fail "an override without its reason"
  done
else
  echo "lintian is not installed: the packages were not checked with it"
fi
echo "packages of tavolin $version checked: $(cd "$out" && echo *.deb)"
