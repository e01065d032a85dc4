#!/usr/bin/env bash
# The man pages: groff finds nothing to warn about in them, and they document every command
# and option that the programs' own help lists, so that neither side drifts unnoticed.
#   man_pages_test.sh BIN_DIR MAN_DIR
set -euo pipefail
bin=${1:?usage: man_pages_test.sh BIN_DIR MAN_DIR}
man=${2:?usage: man_pages_test.sh BIN_DIR MAN_DIR}
status=0

for page in "$man"/tvl.1 "$man"/tavolin.1 "$man"/handheld-sim.1; do
  warnings=$(groff -ww -z -man "$page" 2>&1) || true
  if [ -n "$warnings" ]; then
    echo "FAIL: groff warns about $page:"
    echo "$warnings"
    status=1
  fi
  rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
  if [ -n "$rendered" ]; then
    echo "FAIL: man warns about $page:"
    echo "$rendered"
    status=1
  fi
done

# In roff source a dash is written "\-"; the page mentions an option when its escaped form is
# there.
documents() {  # documents PAGE WORD
  local escaped=${2//-/\\-}
  grep -qF -- "$escaped" "$1"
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
  if ! grep -qE "^\.B (tvl )?${command//-/\\\\-}\$" "$man/tvl.1"; then
    echo "FAIL: tvl.1 has no entry for the command $command (a line '.B ${command//-/\\-}')"
    status=1
  fi
  for option in $("$bin/tvl" "$command" --help | help_options); do
    documents "$man/tvl.1" "$option" ||
      { echo "FAIL: tvl.1 does not mention $option of tvl $command"; status=1; }
  done
done

# handheld-sim lists its switches in its usage text, several to a line.
sim_options=$("$bin/handheld-sim" --help 2>&1 | grep -oE -- '--[a-z][a-z-]*' | sort -u) || true
[ -n "$sim_options" ] || { echo "FAIL: no options read from handheld-sim --help"; exit 1; }
for option in $sim_options; do
  documents "$man/handheld-sim.1" "$option" ||
    { echo "FAIL: handheld-sim.1 does not mention $option"; status=1; }
done

# The window's own options, when it is built.
if [ -x "$bin/tavolin" ]; then
  options=$("$bin/tavolin" --help | help_options)
  [ -n "$options" ] || { echo "FAIL: no options read from tavolin --help"; status=1; }
  for option in $options; do
    documents "$man/tavolin.1" "$option" ||
      { echo "FAIL: tavolin.1 does not mention $option"; status=1; }
  done
fi

exit $status
