#!/usr/bin/env bash
# debian/control's Build-Depends and scripts/setup's package list agree: every development
# package that setup installs for the build is a build dependency (a library added to one list
# only would build here and fail in a clean build of the packages), and every build dependency
# is one that setup installs (else the package test fails on a fresh machine).
#   build_depends_test.sh SOURCE_DIR
set -euo pipefail
source=${1:?usage: build_depends_test.sh SOURCE_DIR}
fail=0

# The Build-Depends field, one package name a line, without versions, architectures and
# build profiles; debhelper-compat is debhelper.
build_depends=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
                     on && /^[ \t]/ { print; next } { on = 0 }' "$source/debian/control" |
  tr ',' '\n' | sed 's/[(<[].*//; s/[[:space:]]//g; s/^debhelper-compat$/debhelper/' |
  sed '/^$/d' | sort -u)
[ -n "$build_depends" ] || { echo "FAIL: no Build-Depends read from debian/control"; exit 1; }
setup=$(bash "$source/scripts/setup" --list packages | sort -u)
# Development packages of setup's that the packages' build does without, and why.
declare -A not_for_the_packages=(
  [dpkg-dev]="part of build-essential, which every package build has"
  [libclang-rt-14-dev]="the sanitizer runtime of the clang builds of scripts/test"
)

for package in $(echo "$setup" | grep -E -- '-dev$'); do
  [ -z "${not_for_the_packages[$package]:-}" ] || continue
  if ! grep -qxF -- "$package" <<<"$build_depends"; then
    echo "FAIL: scripts/setup installs $package, which debian/control's Build-Depends lacks" \
      "(or, when only the checks need it, this test's list of those)"
    fail=1
  fi
done
for package in $build_depends; do
  if ! grep -qxF -- "$package" <<<"$setup"; then
    echo "FAIL: debian/control builds with $package, which scripts/setup does not install"
    fail=1
  fi
done
exit $fail
