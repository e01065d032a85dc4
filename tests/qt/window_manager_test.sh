#!/usr/bin/env bash
# The window as a person meets it on a small screen: Xvfb at 1280 x 900 with the openbox window
# manager, QT_SCALE_FACTOR=2, keys typed with xdotool. Files opened "with Tavolin" bring up one
# settings dialog, which Enter confirms; the main window and the dialog fit the screen; Escape
# and Enter leave the main window open, Enter on a book opens its settings; the window manager's
# close (Alt+F4) closes it, and the built books go with it.
#   window_manager_test.sh BIN_DIR        (exit 77: Xvfb, openbox or xdotool is missing)
set -euo pipefail
bin=${1:?usage: window_manager_test.sh BIN_DIR}
for tool in xvfb-run openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/config"
for name in a b c d e; do echo "Book $name, a line or two for a page." >"$work/$name.txt"; done

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
bin=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }  # stderr: it also speaks from inside $(...)
openbox >/dev/null 2>&1 &
for _ in $(seq 50); do xdotool search --class openbox >/dev/null 2>&1 && break; sleep 0.1; done
cd "$work"
# The window must reach this X server, whatever platform the tests around it chose.
TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 TAVOLIN_LANG=zh \
  "$bin/tavolin" a.txt b.txt c.txt d.txt e.txt >"$work/out.log" 2>&1 &
program=$!
# Waits for a window named exactly $1 and prints its id.
window() {
  for _ in $(seq 200); do
    if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ]; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
  fail "no window named $1"
}
# Fails unless window $1 lies inside the 1280 x 900 screen.
fits() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$2: ${WIDTH}x${HEIGHT} at ${X},${Y}"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 900 ] ||
    fail "$2 at ${X},${Y} ${WIDTH}x${HEIGHT} does not fit 1280x900"
}
settings=$(window "书籍设置")
fits "$settings" "the settings dialog"
xdotool windowactivate --sync "$settings" key Return
main=$(window Tavolin)
for _ in $(seq 100); do
  [ -z "$(xdotool search --onlyvisible --name '^书籍设置$' 2>/dev/null)" ] && break
  sleep 0.1
done
fits "$main" "the main window"
for _ in $(seq 100); do ls "$work"/tmp/TAV* >/dev/null 2>&1 && break; sleep 0.1; done
[ "$(ls "$work"/tmp/TAV* | wc -l)" -eq 5 ] || fail "the five books were not built"
sleep 0.5
xdotool windowactivate --sync "$main" key Escape key Return key Escape
sleep 0.5
kill -0 "$program" 2>/dev/null || fail "Escape or Enter closed the window"
xdotool search --onlyvisible --name '^Tavolin$' >/dev/null || fail "the window is gone"
# A click into the list, Home to its first book, Enter: that book's settings open.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 0.3
xdotool key Home key Return
edit=$(window "书籍设置")
xdotool windowactivate --sync "$edit" key Escape
for _ in $(seq 100); do
  [ -z "$(xdotool search --onlyvisible --name '^书籍设置$' 2>/dev/null)" ] && break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null || fail "the settings' Escape closed the window"
xdotool windowactivate --sync "$main" key alt+F4
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the window manager's close did not close the window"
wait "$program" || fail "tavolin ended with $?"
if ls "$work"/tmp/TAV* >/dev/null 2>&1; then fail "built books left behind"; fi
echo "PASS"
INSIDE

xvfb-run -a -s "-screen 0 1280x900x24" bash "$work/inside.sh" "$bin" "$work" || {
  cat "$work/out.log" 2>/dev/null
  exit 1
}
