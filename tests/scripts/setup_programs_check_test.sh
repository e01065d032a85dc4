#!/usr/bin/env bash
# setup_programs_check.sh against setup scripts of its own lists, case by case: a program
# whose package the lists do not bring fails the check by name, whether it is found on the
# PATH, through a link or alternative, under the /bin spelling or at a path of its own, and a
# program that comes with a listed package, a dependency or a required package passes.
#   setup_programs_check_test.sh CHECK
# The cases use programs that the real setup list installs, so that they are there to look up.
set -uo pipefail
check=${1:?usage: setup_programs_check_test.sh CHECK}
command -v dpkg-query >/dev/null || { echo "SKIP: no dpkg on this machine"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-programs-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
# A program that no package installed, as one copied in by hand would be.
printf '#!/bin/sh\n' >"$work/tool"
chmod +x "$work/tool"

# expect NAME STATUS "PACKAGES" "PROGRAMS" [NAMED...]: the check of a setup that lists these
# packages and programs ends with STATUS, and its FAIL lines name exactly the NAMED ones.
expect() {
  local name=$1 want=$2 packages=$3 programs=$4
  shift 4
  local setup=$work/setup
  cat >"$setup" <<EOF
packages=($packages)
programs=($programs)
case "\$2" in
  packages) printf '%s\n' "\${packages[@]}" ;;
  programs) printf '%s\n' "\${programs[@]}" ;;
esac
EOF
  local out got named wanted
  out=$(bash "$check" "$setup" 2>&1)
  got=$?
  named=$(sed -n 's/^FAIL: \([^ :]*\).*/\1/p' <<<"$out" | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
  if [ "$got" != "$want" ] || [ "$named" != "$wanted" ]; then
    echo "FAIL ($name): exit $got, expected $want; named [$named], expected [$wanted]"
    sed 's/^/    /' <<<"$out"
    status=1
  fi
}

# name                            status packages            programs                    named
expect "listed package"               0 "file"                 "file"
expect "unlisted package"             1 "gzip"                 "gzip file"                 file
expect "dependency through a link"    0 "dpkg-dev"             "objdump"
expect "link, package not brought"    1 "gzip"                 "objdump"                   objdump
expect "alternative of a dependency"  0 "build-essential"      "cc c++"
expect "alternative not brought"      1 "gzip"                 "cc"                        cc
expect "required, under /bin"         0 "gzip"                 "sed sh awk"
expect "path outside the PATH"        0 "qt6-l10n-tools"       "/usr/lib/qt6/bin/lrelease"
expect "path, package not brought"    1 "gzip"                 "/usr/lib/qt6/bin/lrelease" \
  /usr/lib/qt6/bin/lrelease
expect "path in no package"           1 "gzip"                 "$work/tool" "$work/tool"
expect "not on the PATH"              1 "gzip"                 "tavolin-no-such-program" \
  tavolin-no-such-program
expect "listed package not installed" 1 "gzip tavolin-no-such" "gzip"                      \
  tavolin-no-such
expect "several, each failing named"  1 "gzip"                 "file sed git objdump" \
  file git objdump
expect "no programs listed"           1 "gzip"                 ""                          \
  "$work/setup"
exit $status
