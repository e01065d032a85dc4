#!/bin/sh
# check_exports.sh NM LIBRARY EXPECTED [LIBRARY EXPECTED]...
# Fails unless the dynamic symbols that each LIBRARY defines are exactly the names in EXPECTED.
nm=$1
shift
status=0
while [ $# -ge 2 ]; do
  lib=$1 expected=$2
  shift 2
  actual=$("$nm" -D --defined-only "$lib" | awk '{ print $NF }' | LC_ALL=C sort)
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
