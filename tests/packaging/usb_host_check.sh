#!/usr/bin/env bash
# A host program built against an installation of the USB libraries as their users build one:
# compiler and linker flags from the pkg-config file tavolin-usb alone, the headers included
# as <tavolin/...>. It reads a plain file through Halyard's decorated entry points and opens
# it again through Coriol's plain ones. Used by install_test.sh and deb_test.sh. With SYSROOT,
# the pkg-config file is one of a system's packages unpacked there, and pkg-config puts SYSROOT
# in front of the folders it names, as for a cross build.
# TAVOLIN_HOST_CXX and TAVOLIN_HOST_FLAGS name the compiler (c++) and flags of its own that the
# libraries' build needs too, such as a sanitizer's.
#   usb_host_check.sh PKG_CONFIG_DIR VERSION [SYSROOT]
set -euo pipefail
pc_dir=${1:?usage: usb_host_check.sh PKG_CONFIG_DIR VERSION [SYSROOT]}
version=${2:?usage: usb_host_check.sh PKG_CONFIG_DIR VERSION [SYSROOT]}
sysroot=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-usb-host.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Only this pkg-config file is seen, not one of a system-wide installation.
export PKG_CONFIG_LIBDIR=$pc_dir PKG_CONFIG_PATH=
[ -z "$sysroot" ] || export PKG_CONFIG_SYSROOT_DIR=$sysroot
got=$(pkg-config --modversion tavolin-usb) || fail "pkg-config finds no tavolin-usb in $pc_dir"
[ "$got" = "$version" ] || fail "tavolin-usb.pc says version $got, not $version"
libdir=$(pkg-config --variable=libdir tavolin-usb)
[ -z "$sysroot" ] || [[ $libdir == "$sysroot"/* ]] || libdir=$sysroot$libdir

cat >"$work/host.cpp" <<'CPP'
#include <tavolin/coriol.h>
#include <tavolin/halyard.h>

#include <cstdio>

int main() {
  int handle = QZUSB_Open(0);
  if (handle == QZUSB_INVALID_HANDLE) {
    std::perror("QZUSB_Open");
    return 1;
  }
  char text[8] = {};
  uint32_t delivered = 0;
  if (!QZUSB_Read(handle, text, 5, &delivered)) {
    std::perror("QZUSB_Read");
    return 1;
  }
  std::printf("%u %.*s\n", delivered, static_cast<int>(delivered), text);
  QZUSB_Close(handle);
  handle = QZUSBOpen();
  if (handle == QZUSB_INVALID_HANDLE) {
    std::perror("QZUSBOpen");
    return 1;
  }
  return QZUSBClose(handle) ? 0 : 1;
}
CPP
# shellcheck disable=SC2046,SC2086
"${TAVOLIN_HOST_CXX:-c++}" ${TAVOLIN_HOST_FLAGS:-} -std=c++17 -o "$work/host" "$work/host.cpp" \
  $(pkg-config --cflags --libs tavolin-usb) \
  2>"$work/err" || fail "a host does not build with tavolin-usb's flags: $(cat "$work/err")"
printf 'hello, handheld' >"$work/node"
out=$(QZUSB_DEVICE=$work/node LD_LIBRARY_PATH=$libdir "$work/host" 2>&1) ||
  fail "the host failed: $out"
[ "$out" = "5 hello" ] || fail "the host read '$out', not '5 hello'"
