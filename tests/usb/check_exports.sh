#!/bin/sh
# check_exports.sh NM LIBRARY EXPECTED [LIBRARY EXPECTED]...
# Fails unless the dynamic symbols that each LIBRARY defines are exactly the names in EXPECTED.
# In a sanitizer build (TAVOLIN_SANITIZED=1) the symbols that the instrumentation itself adds are
# left out: type information of function types (for the check of indirect calls) and the bounds
# of the coverage sections.
nm=$1
shift
status=0
while [ $# -ge 2 ]; do
  lib=$1 expected=$2
  shift 2
  actual=$("$nm" -D --defined-only "$lib" | awk '{ print $NF }' | LC_ALL=C sort)
  if [ "${TAVOLIN_SANITIZED:-}" = 1 ]; then
    actual=$(printf '%s\n' "$actual" | grep -Ev '^(_ZT[IS]F|__(start|stop)___sancov_)' || true)
  fi
  if [ -z "$actual" ]; then
    echo "no dynamic symbols read from $lib" >&2
    status=1
    continue
  fi
  if ! printf '%s\n' "$actual" | diff -u "$expected" - >&2; then
    echo "exports of $lib differ from $expected" >&2
    status=1
  fi
done
exit $status
