#!/usr/bin/env bash
# The man pages as the build made them: groff and man find nothing to warn about in any; every
# tvl command has its page tvl-NAME(1), listed in tvl(1), and no page is left of a command that
# is gone; each page documents every option that the command's help lists (the pages are made
# from the same declarations: this holds the generator to them); tvl-info(1) names every field
# of `tvl info --json`; tavolin(1) and handheld-sim(1), written by hand, mention every option of
# their program's help, and tavolin(1) has its examples and exit statuses.
#   man_pages_test.sh BIN_DIR MAN_DIR SOURCE_DIR
set -euo pipefail
bin=${1:?usage: man_pages_test.sh BIN_DIR MAN_DIR SOURCE_DIR}
man=${2:?usage: man_pages_test.sh BIN_DIR MAN_DIR SOURCE_DIR}
source=${3:?usage: man_pages_test.sh BIN_DIR MAN_DIR SOURCE_DIR}
status=0
fail() { echo "FAIL: $*"; status=1; }

shopt -s nullglob
pages=("$man"/*.1)
[ ${#pages[@]} -gt 0 ] || { echo "FAIL: no pages in $man"; exit 1; }
for page in "${pages[@]}"; do
  warnings=$(groff -ww -z -man "$page" 2>&1) || true
  [ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"
  rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
  [ -z "$rendered" ] || fail "man warns about $page:"$'\n'"$rendered"
done

# In roff source a dash is written "\-"; the page mentions an option when its escaped form is
# there.
documents() {  # documents PAGE WORD
  local escaped=${2//-/\\-}
  grep -F -- "$escaped" "$1" >/dev/null
}

# The options of a help text: the dashed words before each option line's description.
help_options() {
  awk '/^[ \t]+-/ {
         sub(/^[ \t]+/, ""); split($0, parts, /  +/); rest = parts[1]
         while (match(rest, /-?-[A-Za-z0-9][A-Za-z0-9-]*/)) {
           print substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
         }
       }'
}

commands=$("$bin/tvl" --help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit }
                                     on && /^  [a-z0-9]/ { print $1 }')
[ -n "$commands" ] || { echo "FAIL: no commands read from tvl --help"; exit 1; }
for command in $commands; do
  page=$man/tvl-$command.1
  [ -f "$page" ] || { fail "no page tvl-$command.1 for tvl $command"; continue; }
  grep -qxF ".BR tvl\\-${command//-/\\-} (1)" "$man/tvl.1" ||
    fail "tvl.1 does not list tvl-$command(1)"
  for option in $("$bin/tvl" "$command" --help | help_options); do
    documents "$page" "$option" || fail "tvl-$command.1 does not mention $option"
  done
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx ".SH $section" "$page" || fail "tvl-$command.1 has no $section section"
  done
done
for page in "$man"/tvl-*.1; do
  name=$(basename "$page" .1)
  grep -qxF "${name#tvl-}" <<<"$commands" || fail "$name.1 is the page of no command"
done

# tvl info --json of a small book: each of its fields is named in tvl-info(1).
work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bin/tvl" build "$source/samples/latin1.txt" -o "$work/story.tvl" 2>/dev/null
fields=$("$bin/tvl" info "$work/story.tvl" --json | grep -oE '"[A-Za-z]+":' | tr -d '":')
[ -n "$fields" ] || fail "no fields read from tvl info --json"
for field in $fields; do
  grep -qw -- "$field" "$man/tvl-info.1" || fail "tvl-info.1 does not name the field $field"
done

# handheld-sim lists its switches in its usage text, several to a line.
sim_options=$("$bin/handheld-sim" --help 2>&1 | grep -oE -- '--[a-z][a-z-]*' | sort -u) || true
[ -n "$sim_options" ] || { echo "FAIL: no options read from handheld-sim --help"; exit 1; }
for option in $sim_options; do
  documents "$man/handheld-sim.1" "$option" || fail "handheld-sim.1 does not mention $option"
done

for section in "EXIT STATUS" EXAMPLES; do
  grep -qx ".SH $section" "$man/tavolin.1" || fail "tavolin.1 has no $section section"
done
# The window's own options, when it is built.
if [ -x "$bin/tavolin" ]; then
  options=$("$bin/tavolin" --help | help_options)
  [ -n "$options" ] || fail "no options read from tavolin --help"
  for option in $options; do
    documents "$man/tavolin.1" "$option" || fail "tavolin.1 does not mention $option"
  done
fi

exit $status
