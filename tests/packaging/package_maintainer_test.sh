#!/usr/bin/env bash
# Who the Debian packages name as their maintainer (`bash scripts/package --maintainer`): the
# builder's DEBFULLNAME and DEBEMAIL as dch takes them, else git's identity, and a clear
# refusal when neither is known or a value would break the control file's lines.
#   package_maintainer_test.sh SOURCE_DIR
set -uo pipefail
source=${1:?usage: package_maintainer_test.sh SOURCE_DIR}
status=0

# expect WANT VARIABLE=VALUE... : with only these variables (and git's identity as the
# GIT_NAME and GIT_EMAIL of the list say, none by default), --maintainer prints WANT, or fails
# with a message holding WANT when WANT begins with "fails: ".
expect() {
  local want=$1 git_name='' git_email='' assignment
  shift
  local vars=()
  for assignment in "$@"; do
    case $assignment in
      GIT_NAME=*) git_name=${assignment#GIT_NAME=} ;;
      GIT_EMAIL=*) git_email=${assignment#GIT_EMAIL=} ;;
      *) vars+=("$assignment") ;;
    esac
  done
  local got code=0
  got=$(env -u DEBFULLNAME -u DEBEMAIL -u NAME -u EMAIL GIT_CONFIG_COUNT=2 \
    GIT_CONFIG_KEY_0=user.name GIT_CONFIG_VALUE_0="$git_name" \
    GIT_CONFIG_KEY_1=user.email GIT_CONFIG_VALUE_1="$git_email" "${vars[@]}" \
    bash "$source/scripts/package" --maintainer 2>&1) || code=$?
  if [[ $want == "fails: "* ]]; then
    if [ $code -ne 1 ] || [[ $got != *"${want#fails: }"* ]]; then
      echo "FAIL: with $* scripts/package said (status $code) '$got', expected it to fail with" \
        "'${want#fails: }'"
      status=1
    fi
  elif [ $code -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL: with $* the maintainer is (status $code) '$got', expected '$want'"
    status=1
  fi
}

expect "Ann Builder <ann@example.org>" DEBFULLNAME="Ann Builder" DEBEMAIL=ann@example.org \
  GIT_NAME=Git GIT_EMAIL=git@example.org
expect "Ann Builder <ann@example.org>" DEBEMAIL="Ann Builder <ann@example.org>"
expect "Bo <ann@example.org>" DEBFULLNAME=Bo DEBEMAIL="Ann Builder <ann@example.org>"
expect "En <en@example.org>" NAME=En EMAIL=en@example.org
expect "Deb <deb@example.org>" DEBFULLNAME=Deb DEBEMAIL=deb@example.org NAME=En \
  EMAIL=en@example.org
expect "Git User <git@example.org>" GIT_NAME="Git User" GIT_EMAIL=git@example.org
expect "Ann <git@example.org>" DEBFULLNAME=Ann GIT_NAME="Git User" GIT_EMAIL=git@example.org
expect "fails: who builds the packages is not known: set DEBFULLNAME and DEBEMAIL"
expect "fails: who builds the packages is not known" DEBFULLNAME=Ann
expect "fails: who builds the packages is not known" DEBEMAIL=ann@example.org
expect "fails: holds a line break, < or >" DEBFULLNAME=$'Ann\nDepends: evil' DEBEMAIL=a@example.org
expect "fails: holds a line break, < or >" DEBFULLNAME="Ann <x>" DEBEMAIL=a@example.org
expect "fails: is not of the form user@host" DEBFULLNAME=Ann DEBEMAIL="ann at example.org"
expect "fails: is not of the form user@host" DEBFULLNAME=Ann DEBEMAIL="a@example.org> <b@c.org"
expect "fails: is not of the form user@host" DEBFULLNAME=Ann DEBEMAIL=$'a@example.org\nX: y'
exit $status
