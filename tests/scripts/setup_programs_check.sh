#!/usr/bin/env bash
# Every outside program of a setup script's list comes with a package that the script brings:
# one of its packages, a dependency of one (Depends and Pre-Depends: the script installs without
# recommends), or one of priority required, which every Debian machine has. A program that
# this machine has for another reason (installed by hand, or with a recommended package) would
# be missing on a fresh machine; it is named here instead of failing there.
#   setup_programs_check.sh SETUP      (SETUP --list packages|programs gives the two lists)
# Each program is looked up on Debian's own PATH, or at its path when it names one; links are
# followed (on Debian 12 /bin is /usr/bin, and alternatives such as awk or cc are links) and
# the owning package is asked of dpkg under both the /usr and the root spelling of the path.
# Exit 0 when every program comes so, 1 naming each that does not, 77 on a machine without
# dpkg.
set -euo pipefail
setup=${1:?usage: setup_programs_check.sh SETUP}
command -v dpkg-query >/dev/null || { echo "SKIP: no dpkg on this machine"; exit 77; }
debian_path=/usr/sbin:/usr/bin:/sbin:/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-programs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# list KIND: setup's list of KIND into $work/KIND, without blank lines.
list() {
  bash "$setup" --list "$1" >"$work/$1.raw" && sed '/^[[:space:]]*$/d' "$work/$1.raw" >"$work/$1"
}
list packages && list programs || { echo "FAIL: $setup: --list does not give its lists"; exit 1; }
[ -s "$work/packages" ] && [ -s "$work/programs" ] ||
  { echo "FAIL: $setup: lists no packages or no programs"; exit 1; }

# The packages a fresh machine has once setup has run: setup's, the required ones, and what
# they depend on, as far as this machine's installed packages tell. Of a choice "a | b" the
# first installed one is taken (apt takes the first, or one already there); a virtual package
# stands for its installed providers. A package of setup's list that is not installed cannot
# be followed: it is printed as "missing NAME".
closure() {
  local fields='${db:Status-Abbrev}\t${Package}\t${Priority}'
  fields+='\t${Pre-Depends}, ${Depends}\t${Provides}'
  dpkg-query -W -f="$fields\n" |
    awk -F'\t' '
      function bare(name) {  # "libfoo:any (>= 1.2)" -> "libfoo"
        sub(/\(.*/, "", name); gsub(/[ \t]/, "", name); sub(/:.*/, "", name)
        return name
      }
      function add(name) { if (!(name in seen)) { seen[name] = 1; queue[++last] = name } }
      function follow(name,   items, n, i, alts, k, j, a, p, np, q) {
        n = split(deps[name], items, ",")
        for (i = 1; i <= n; i++) {
          k = split(items[i], alts, "|")
          for (j = 1; j <= k; j++) {
            a = bare(alts[j])
            if (a == "") continue
            if (a in installed) { add(a); break }
            if (a in providers) {
              np = split(providers[a], p, " ")
              for (q = 1; q <= np; q++) add(p[q])
              break
            }
          }
        }
      }
      FNR == NR { wanted[$0] = 1; next }
      substr($1, 2, 1) ~ /[iWt]/ {
        installed[$2] = 1
        deps[$2] = $4
        if ($3 == "required") wanted[$2] = 1
        n = split($5, provided, ",")
        for (i = 1; i <= n; i++) {
          v = bare(provided[i])
          if (v != "") providers[v] = providers[v] " " $2
        }
      }
      END {
        for (name in wanted) {
          if (name in installed) add(name)
          else if (name in providers) { split(providers[name], p, " "); for (q in p) add(p[q]) }
          else print "missing " name
        }
        for (head = 1; head <= last; head++) follow(queue[head])
        for (name in seen) print "brought " name
      }' "$work/packages" -
}
declare -A brought=()
status=0
while read -r kind name; do
  if [ "$kind" = brought ]; then
    brought[$name]=1
  else
    echo "FAIL: $name: a package of setup's list that is not installed here, so what it" \
      "brings is not known (run the setup script)"
    status=1
  fi
done < <(closure)

# spellings PATH: the path and its other spelling across the /bin = /usr/bin link.
spellings() {
  echo "$1"
  case $1 in
    /usr/bin/* | /usr/sbin/* | /usr/lib/*) echo "${1#/usr}" ;;
    /bin/* | /sbin/* | /lib/*) echo "/usr$1" ;;
  esac
}

# Each program's candidate files, a line "PROGRAM FILE" each: where links lead, then the file
# found, then, for an alternative, every file the alternative may name (any of them will do).
: >"$work/candidates"
while read -r program; do
  found=
  if [[ $program == /* ]]; then
    [ -x "$program" ] && found=$program
  else
    found=$(PATH=$debian_path && type -P "$program") || found=
  fi
  if [ -z "$found" ]; then
    echo "FAIL: $program is not on $debian_path: add the package that has it to setup's list"
    status=1
    continue
  fi
  {
    spellings "$(readlink -f "$found")"
    spellings "$found"
    link=$found
    while [ -L "$link" ]; do
      target=$(readlink "$link")
      [[ $target == /* ]] || target=$(dirname "$link")/$target
      if [[ $target == /etc/alternatives/* ]]; then
        update-alternatives --list "${target#/etc/alternatives/}" 2>/dev/null |
          while read -r choice; do
            real=$(readlink -f "$choice") && [ -n "$real" ] && spellings "$real"
          done
      fi
      link=$target
    done
  } | awk -v p="$program" '!seen[$0]++ { print p, $0 }' >>"$work/candidates"
done <"$work/programs"

# One dpkg -S for every candidate: lines "PACKAGE[:ARCH][, PACKAGE...]: PATH".
declare -A owners=()
if [ -s "$work/candidates" ]; then
  while IFS= read -r line; do
    [[ $line == diversion* ]] && continue
    file=${line#*: }
    names=${line%%: *}
    owners[$file]=$(echo "$names" | sed 's/:[a-z0-9_-]*//g; s/,/ /g')
  done < <(cut -d' ' -f2- "$work/candidates" | sort -u | xargs dpkg -S 2>/dev/null || true)
fi

# A program passes when any of its candidate files is in a package that setup brings; else the
# first package found is named, the one to add to setup's list.
declare -A verdict=() owner=() first=()
while read -r program file; do
  first[$program]=${first[$program]:-$file}
  [ "${verdict[$program]:-}" = ok ] && continue
  verdict[$program]=bad
  for package in ${owners[$file]:-}; do
    if [ -n "${brought[$package]:-}" ]; then
      verdict[$program]=ok
      break
    fi
    owner[$program]=${owner[$program]:-"$file $package"}
  done
done <"$work/candidates"
while read -r program; do
  [ "${verdict[$program]:-}" = bad ] || continue
  if [ -n "${owner[$program]:-}" ]; then
    read -r file package <<<"${owner[$program]}"
    echo "FAIL: $program: $file is in the package $package, which setup does not bring:" \
      "add $package to setup's list"
  else
    echo "FAIL: $program: ${first[$program]} is in no installed package (put there by hand?):" \
      "add the package that has it to setup's list"
  fi
  status=1
done <"$work/programs"

[ $status -ne 0 ] ||
  echo "setup brings all $(grep -c . "$work/programs") programs" \
    "(${#brought[@]} packages with what they need)"
exit $status
