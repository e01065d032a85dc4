#!/usr/bin/env bash
# docs/guide.md's commands, run as a reader pastes them: every ```sh block in order, in one
# shell, in a scratch folder that holds a copy of samples/ and build/bin (a link to the build's
# programs), as the source tree does after the build. The ports COM1 and USB are two simulators
# (a serial one and a USB one), so that the sections on a real handheld run too; blocks marked
# ```sh no-run (a build, sudo, a window) are not run. Any command that fails fails the test,
# naming the block's line in the guide; so does a book or picture the guide makes that is not
# there afterwards. A program a block leaves running is ended at the end.
#   guide_test.sh GUIDE BIN_DIR SOURCE_DIR
set -euo pipefail
guide=$(realpath "${1:?usage: guide_test.sh GUIDE BIN_DIR SOURCE_DIR}")
bin=$(realpath "${2:?usage: guide_test.sh GUIDE BIN_DIR SOURCE_DIR}")
source=$(realpath "${3:?usage: guide_test.sh GUIDE BIN_DIR SOURCE_DIR}")
work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-guide.XXXXXX")
sims=()
cleanup() {
  local pid
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

tree=$work/tree
mkdir -p "$tree/build" "$work/home" "$work/tmp"
cp -r "$source/samples" "$tree/samples"
ln -s "$bin" "$tree/build/bin"

# The blocks, each after a line that says where it is in the guide.
script=$work/guide.sh
awk -v guide="$guide" '
  /^```sh$/ { inside = 1; printf "echo \"== %s:%d\"\n", guide, NR + 1; next }
  /^```/    { inside = 0; next }
  inside    { print }
' "$guide" >"$script"
grep -q '^echo "== ' "$script" || fail "no \`\`\`sh block in $guide"

# COM1 and USB: a simulator each, ready before the guide runs (its "ready" line read from a
# fifo, with a generous timeout as a safety net).
start_sim() {  # start_sim LINK STORE [--usb]
  mkfifo "$1.out"
  "$bin/handheld-sim" --store "$2" --pty "$1" ${3:+"$3"} >"$1.out" 2>"$1.err" &
  sims+=($!)
  local ready=""
  exec {fd}<"$1.out"
  read -r -t 30 -u "$fd" ready || true
  [[ $ready == "ready "* ]] || fail "the simulator for $1 did not start: $(cat "$1.err")"
}
start_sim "$work/com1" "$work/com1-store"
start_sim "$work/usb" "$work/usb-store" --usb

# A shell as a reader's: their own home, the programs not yet on PATH (the guide puts them
# there), no display. Each command's failure ends the run with the line of its block.
status=0
(
  cd "$tree"
  env -i HOME="$work/home" TMPDIR="$work/tmp" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    TAVOLIN_COM1="$work/com1" TAVOLIN_USB="$work/usb" \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${TSAN_OPTIONS:+TSAN_OPTIONS="$TSAN_OPTIONS"} \
    bash -eo pipefail -c 'source "$1"; kill $(jobs -p) 2>/dev/null || true; wait' guide "$script"
) >"$work/run.log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
  cat "$work/run.log"
  fail "a command of the guide failed (exit $status) in the block after the last == line above"
fi

# What the guide says it makes is there, and the simulators got what it sent them.
for file in notebook.tvl station.tvl zahrada.tvl wrapped.tvl typeset.tvl letters.tvl winter.tvl \
  shanzhong.tvl shanzhong-utf8.tvl page1.png notebook-sheet.png winter.png books/latin1.tvl \
  books/cyrillic.tvl books/gb2312.tvl books/latin2.tvl books/utf-8.tvl hh-store/latin1.tvl; do
  [ -s "$tree/$file" ] || fail "the guide's $file was not made"
done
[ -n "$(ls "$work/usb-store")" ] || fail "nothing arrived on USB"
[ "$(ls "$work/com1-store" | grep -c '\.tvl$')" -ge 2 ] || fail "two books did not arrive on COM1"
echo "guide: $(grep -c '^echo "== ' "$script") blocks ran"
