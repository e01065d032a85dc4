#!/usr/bin/env bash
# End-to-end runs of tvl send against handheld-sim over a pseudo-terminal.
#   send_e2e.sh CASE     (TAVOLIN_BIN: the directory holding tvl and handheld-sim)
# Each case starts its own simulator in a fresh directory, which also serves as TMPDIR so that
# a temporary or built file left behind is seen. tests/tools/send.cmake makes a CTest test of
# every case below; a case that measures time or waits for a timeout says "# plain-only" after
# its name, and the sanitizer runs leave it out. Faults of the link itself (silence, noise,
# refusals, repeats, wrong echoes, hang-ups at each phase) are rows of fault_matrix_test.cpp.
set -euo pipefail
case_name=${1:?usage: send_e2e.sh CASE}
bin=${TAVOLIN_BIN:?TAVOLIN_BIN must name the directory of tvl and handheld-sim}
work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-send-e2e.XXXXXX")
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/store" "$work/font"
cd "$work"
sim_pid=

cleanup() {
  for pid in $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*"
  for f in out err sim.err; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }
  done
  exit 1
}

# start_sim [switches...]: the simulator on a new pty linked as ./link, once it says "ready".
start_sim() {
  "$bin/handheld-sim" --store "$work/store" --pty "$work/link" "$@" >sim.out 2>sim.err &
  sim_pid=$!
  for _ in $(seq 200); do
    grep -q '^ready' sim.out 2>/dev/null && return 0
    kill -0 "$sim_pid" 2>/dev/null || fail "handheld-sim ended at start"
    sleep 0.05
  done
  fail "handheld-sim did not get ready"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# send ARGS...: tvl send with stdout in ./out, stderr in ./err, exit status in $status and
# the time it took in $elapsed_ms.
send() {
  local start
  start=$(now_ms)
  set +e
  "$bin/tvl" send "$@" >out 2>err
  status=$?
  set -e
  elapsed_ms=$(($(now_ms) - start))
}

# stop_while_sending SIGNAL PAUSE COMMAND...: runs COMMAND in the background into out and err,
# waits until it sends its first file and PAUSE seconds more, sends SIGNAL and waits for it; its
# exit status goes to $status, the milliseconds from the signal to its end to $elapsed_ms. The
# last run's err is removed first, so that its "Sending file" is never taken for this one's.
stop_while_sending() {
  local signal=$1 pause=$2 pid start
  shift 2
  rm -f out err
  set +e
  "$@" >out 2>err &
  pid=$!
  for _ in $(seq 100); do grep -qs "Sending file" err && break; sleep 0.1; done
  sleep "$pause"
  kill "-$signal" "$pid"
  start=$(now_ms)
  wait "$pid"
  status=$?
  set -e
  elapsed_ms=$(($(now_ms) - start))
}

expect_status() { [ "$status" = "$1" ] || fail "exit status $status, expected $1"; }
expect_in() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
expect_not_in() { ! grep -qF -- "$2" "$1" || fail "$1 has: $2"; }
expect_lines() {  # expect_lines FILE PATTERN COUNT
  local n
  n=$(grep -cF -- "$2" "$1" || true)
  [ "$n" = "$3" ] || fail "$1 has $n lines with \"$2\", expected $3"
}
expect_faster() {  # expect_faster SECONDS
  [ "$elapsed_ms" -lt $(($1 * 1000)) ] || fail "took ${elapsed_ms} ms, expected under $1 s"
}

# reference NAME INPUT CODEPAGE [tvl build options]: the book tvl build makes of INPUT, which
# is what tvl send must store, byte for byte.
reference() {
  local name=$1 input=$2 codepage=$3
  shift 3
  "$bin/tvl" build "$input" -o "ref/$name" --codepage "$codepage" "$@" >/dev/null ||
    fail "tvl build $input failed"
}
expect_same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
expect_absent() { [ ! -e "$1" ] || fail "$1 should not exist"; }
expect_no_temporaries() {
  local left
  left=$(find "$TMPDIR" -mindepth 1 | head -5)
  [ -z "$left" ] || fail "left behind in TMPDIR: $left"
}

# A text of about N bytes in CR LF lines.
text() {
  local bytes=$1 line="The quick brown fox jumps over the lazy dog, again and again."
  local n=$((bytes / (${#line} + 2) + 1))
  for _ in $(seq "$n"); do printf '%s\r\n' "$line"; done
}

# A "QZF0" font of record size 36 with empty glyphs, for code page 0.
qzf0_font() {
  {
    printf 'QZF0\0\0\0\0\044\0'
    head -c $((256 * 36)) /dev/zero
  } >"$1"
}

mkdir -p ref
text 3000 >a.txt
printf 'Short second book.\r\n' >b.txt
printf '\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\r\n' >c.txt  # Cyrillic in CP1251
text 30000 >big.txt

case $case_name in
  serial)
    # Three code pages, the same file twice; ./a0.tvl is taken already, so the second copy of
    # a goes to a1.tvl. The port is the pty's path.
    start_sim --preload ./a0.tvl
    reference a0 a.txt 0
    reference c1 c.txt 1
    reference a3 a.txt 3
    send "$work/link" a.txt 0 c.txt 1 a.txt 3
    expect_status 0
    expect_same store/a.tvl ref/a0
    expect_same store/c.tvl ref/c1
    expect_same store/a1.tvl ref/a3
    expect_absent store/a0.tvl
    expect_in out "a.txt -> ./a.tvl: TransferOk"
    expect_in out "c.txt -> ./c.tvl: TransferOk"
    expect_in out "a.txt -> ./a1.tvl: TransferOk"
    # Each line carries its own transfer's size.
    expect_in out "a.txt -> ./a.tvl: TransferOk ($(stat -c %s ref/a0) bytes in "
    expect_in out "c.txt -> ./c.tvl: TransferOk ($(stat -c %s ref/c1) bytes in "
    expect_not_in err "Creating pages...["  # stderr is no terminal: plain status lines
    expect_in err "Sending file ./a1.tvl ..."
    expect_no_temporaries
    ;;
  serial-port-name)
    # A port name as the window matches it: com1 is COM1, mapped by TAVOLIN_COM1.
    start_sim
    reference b0 b.txt 0
    TAVOLIN_COM1=$work/link send com1 -b.txt 0  # a leading "-" goes, as on the window's line
    expect_status 0
    expect_same store/b.tvl ref/b0
    # The simulator's "ready link" as a person types it: a device here by its bare name, and
    # the same with "./".
    send link b.txt 0
    expect_status 0
    expect_same store/b0.tvl ref/b0
    send ./link b.txt 0
    expect_status 0
    expect_same store/b1.tvl ref/b0
    ;;
  missing-port)
    # A device that is not there yet is waited for, and the wait is said at once.
    send --connect-timeout 0.5 ./absent b.txt 0
    expect_status 3
    expect_in err "waiting for ./absent for up to 1 s: no such device yet; plug the cable in"
    expect_in err "cannot open ./absent: no such device"
    expect_no_temporaries
    ;;
  usb)
    start_sim --usb
    reference big0 big.txt 0
    reference b0 b.txt 0
    TAVOLIN_USB=$work/link send usb big.txt 0 b.txt 0 b.txt 0
    expect_status 0
    expect_same store/big.tvl ref/big0
    expect_same store/b.tvl ref/b0
    expect_same store/b0.tvl ref/b0
    expect_no_temporaries
    ;;
  existing)
    # A second run: with --existing skip the book whose file is there stays out, said on a line
    # of its own; the default sends a numbered copy, as it always has.
    start_sim
    send "$work/link" a.txt 0
    expect_status 0
    send --existing skip "$work/link" a.txt 0 c.txt 1
    expect_status 0
    expect_in err "tvl send: skipped a (a.txt): ./a.tvl is on the handheld already"
    expect_lines out "TransferOk" 1
    expect_in out "c.txt -> ./c.tvl: TransferOk"
    expect_absent store/a0.tvl
    send "$work/link" a.txt 0
    expect_status 0
    expect_in out "a.txt -> ./a0.tvl: TransferOk"
    expect_not_in err "skipped"
    send --existing never "$work/link" a.txt 0
    expect_status 2
    expect_in err "--existing takes skip or copy, not \"never\""
    ;;
  other-kind)  # plain-only
    # USB to a serial handheld, and a serial path to a USB one: the opening and the queries
    # speak alike, the transfer does not, and the reason says the port may be of the other kind.
    start_sim
    TAVOLIN_USB=$work/link send --reply-timeout 0.3 usb a.txt 0
    expect_status 1
    expect_in err "nothing answered the transfer the USB way; the handheld may be on a serial port"
    kill "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
    start_sim --usb
    send --reply-timeout 0.3 "$work/link" a.txt 0
    expect_status 1
    expect_in err "nothing answered the transfer the serial way; the handheld may be on its USB port"
    ;;
  fonts-once)
    # Two books in the same external font: it goes over once, before the first book; a second
    # run finds it on the handheld and sends none.
    qzf0_font font/ext.fnt
    start_sim
    reference a0 a.txt 0 --family QZExternal --font ext.fnt
    send --family QZExternal --font ext.fnt "$work/link" a.txt 0 b.txt 0
    expect_status 0
    expect_same store/system/font/ext.fnt font/ext.fnt
    expect_same store/a.tvl ref/a0
    expect_lines out "-> /system/font/ext.fnt: TransferOk" 1
    head -n 1 out | grep -qF " -> /system/font/ext.fnt: " || fail "the font is not sent first"
    send --family QZExternal --font ext.fnt "$work/link" b.txt 0
    expect_status 0
    expect_lines out "/system/font/" 0
    expect_in out "b.txt -> ./b0.tvl: TransferOk"
    ;;
  font-missing)
    # A font file that is not there is said before connecting, and named after the book has
    # arrived without it (it used to say "the built book file is missing").
    start_sim
    reference a0 a.txt 0 --family QZExternal --font gone.fnt
    send --family QZExternal --font gone.fnt "$work/link" a.txt 0
    expect_status 1
    expect_in err "warning: the font file $work/font/gone.fnt of a.txt cannot be read (No such file or directory)"
    expect_in err "not arrived: a (a.txt): the book arrived, but its font gone.fnt did not: the font file $work/font/gone.fnt cannot be read"
    expect_not_in err "built book file"
    expect_same store/a.tvl ref/a0
    # Before the first transfer began.
    warned=$(grep -n "warning: the font file" err | cut -d: -f1)
    sending=$(grep -n "Sending file" err | head -1 | cut -d: -f1)
    [ "$warned" -lt "${sending:-999}" ] || fail "the warning came after the connection"
    ;;
  dash-name)
    # After "--" a file name is taken as written: its leading "-" stays.
    cp b.txt ./-dash.txt
    start_sim
    reference dash ./-dash.txt 0
    send "$work/link" -- -dash.txt 0
    expect_status 0
    expect_same store/-dash.tvl ref/dash
    expect_in out "-dash.txt -> ./-dash.tvl: TransferOk"
    ;;
  font-dir)
    # --font-dir names the font directory of the catalogue and of the font files sent; the
    # working directory's ./font, which has another file of that name, is not read.
    mkdir fonts
    qzf0_font fonts/ext.fnt
    printf 'QZF0' >font/ext.fnt
    start_sim
    reference a0 a.txt 0 --family QZExternal --font ext.fnt --font-dir fonts
    send --font-dir fonts --family QZExternal --font ext.fnt "$work/link" a.txt 0
    expect_status 0
    expect_same store/system/font/ext.fnt fonts/ext.fnt
    expect_same store/a.tvl ref/a0
    ;;
  fonts-once-usb)
    qzf0_font font/ext.fnt
    start_sim --usb
    TAVOLIN_USB=$work/link send --family QZExternal --font ext.fnt USB a.txt 0 b.txt 0
    expect_status 0
    expect_same store/system/font/ext.fnt font/ext.fnt
    expect_lines out "-> /system/font/ext.fnt" 1
    ;;
  gb2312)
    # A GB2312 book uses the GB2312X16 family, whose font file the handheld must hold too: it
    # goes over first, once, and the books follow.
    [ -r /usr/share/unifont/unifont.hex ] || { echo "skipped: no unifont"; exit 77; }
    "$bin/tvl" gb2312-font -o font/GB2312X16.fft >/dev/null || fail "tvl gb2312-font failed"
    printf '书籍清单\r\n下载到掌上电脑。\r\n' | iconv -f UTF-8 -t GB2312 >g.txt
    start_sim
    reference g2 g.txt 2
    send "$work/link" g.txt 2 g.txt 2
    expect_status 0
    expect_lines out "-> /system/font/GB2312X16.fft: TransferOk" 1
    expect_same store/system/font/GB2312X16.fft font/GB2312X16.fft
    expect_same store/g.tvl ref/g2
    expect_same store/g0.tvl ref/g2
    ;;
  hangup)
    # The line drops in the middle of the book: 87, and nothing under the final name.
    start_sim --drop-after 15000
    reference big0 big.txt 0
    send "$work/link" big.txt 0
    expect_status 1
    expect_in err "./big.tvl failed: TransferLinkError (87)"
    # No rate for a file that went only in part.
    expect_in out "big.txt -> ./big.tvl: TransferLinkError (a file of $(stat -c %s ref/big0) bytes, stopped after "
    expect_not_in out "bytes/s"
    expect_absent store/big.tvl
    expect_no_temporaries
    ;;
  no-port)
    send LPT1 a.txt 0
    expect_status 3
    expect_in err "LPT1 matches no port"
    expect_no_temporaries
    # A plain file of that name is said, and so is one named by a path, before anything is built.
    printf 'x\n' > README
    send README a.txt 0
    expect_status 3
    expect_in err "README matches no port (COM1 ... COM10, USB or a device path); ./README is a plain file, not a device"
    send ./README a.txt 0
    expect_status 3
    expect_in err "cannot open ./README: a plain file, not a device"
    expect_not_in err "a.txt"
    expect_no_temporaries
    ;;
  busy)  # plain-only
    # Another program holds the port: the open fails with a lock refusal, said by name. This
    # script holds the lock on a descriptor of its own, so no holder outlives the case.
    start_sim
    exec {lock_fd}<>"$work/link"
    flock -xn "$lock_fd" || fail "cannot lock the port"
    send --connect-timeout 1.5 "$work/link" a.txt 0
    exec {lock_fd}>&-
    expect_status 3
    expect_in err "port busy"
    expect_in err "docs/ports.md"
    ;;
  left-out)
    # A file that cannot be read is left out and said so, as is a program renamed .txt whose
    # code page is to be guessed; the other book still goes.
    start_sim
    mkdir shelf
    mkfifo pipe.txt  # nobody writes it: it must be refused, not waited for
    printf '\177ELF\2\1\1\0\0\0\0\0\0\0\0\0' > prog.txt
    send "$work/link" missing.txt 0 b.txt 0 shelf 0 pipe.txt 0 prog.txt auto
    expect_status 1
    expect_in err "left out missing.txt: cannot read it: No such file or directory"
    expect_in err "left out shelf: cannot read it: it is a directory"
    expect_in err "left out pipe.txt: cannot read it: not a regular file"
    expect_in err "left out prog.txt: it is not a text (looks like ELF); give it a code page rather than auto"
    expect_in out "b.txt -> ./b.tvl: TransferOk"
    ;;
  failed-build)
    # A book whose build fails (a text too long for any book) is never sent, and the user is
    # told which and why; the other book goes.
    start_sim
    truncate -s 300M huge.txt
    send "$work/link" huge.txt 0 b.txt 0
    expect_status 1
    expect_in err "huge.txt: the book failed to build, not sent: "
    expect_in out "b.txt -> ./b.tvl: TransferOk"
    expect_not_in out "huge"
    [ "$(ls store)" = "b.tvl" ] || fail "the store holds $(ls store)"
    expect_no_temporaries
    ;;
  usage)
    for args in "" "--bogus COM1 a.txt 0" "COM1" "COM1 a.txt" "COM1 a.txt 0 b.txt" \
      "--connect-timeout 0 COM1 a.txt 0" "--connect-timeout x COM1 a.txt 0" \
      "--reply-timeout 0 COM1 a.txt 0" "--reply-timeout 1e6 COM1 a.txt 0" \
      "COM1 a.txt 9" "COM1 a.txt 4" "COM1 b.txt 0 a.txt koi8" "COM1 a.txt -1x" \
      "--input-encoding NO-SUCH COM1 a.txt 0"; do
      # shellcheck disable=SC2086
      send $args
      expect_status 2
      expect_in err "Try 'tvl send --help'."
      [ "$(wc -l <err)" -eq 2 ] || fail "a usage error is one line and the help hint: $(cat err)"
    done
    # A family or font name with "/" would read a file outside the font directory and send it
    # outside the handheld's; a name that makes the handheld path longer than 255 bytes cannot
    # be sent either. Refused before anything is built or connected (the handheld would be
    # waited for on "$work/link").
    printf 'secret' >secret.txt
    mkdir -p font
    long=$(printf 'n%.0s' $(seq 243))
    for names in "--family QZExternal --font ../secret.txt" "--family ../x --font a.fnt" \
      "--family QZExternal --font /etc/passwd" "--family QZExternal --font $long"; do
      # shellcheck disable=SC2086
      send $names "$work/link" a.txt 0
      expect_status 2
      expect_in err "tvl send: --"
      expect_not_in err "Creating pages"
      expect_faster 2
    done
    expect_in err "the longest path the handheld takes"
    # A rate the port cannot take is said before anything is built or connected, with the
    # variable and the rates it takes.
    TAVOLIN_BAUD=abc send "$work/link" a.txt 0
    expect_status 2
    expect_in err "tvl send: TAVOLIN_BAUD=abc is no baud rate: use one of 1200, 2400, "
    expect_not_in err "Creating pages"
    long=${long%n}  # 13 + 242 bytes: the longest that may go
    send --family QZExternal --font "$long" --connect-timeout 0.2 "$work/link" a.txt 0
    expect_not_in err "the longest path"
    send --help
    expect_status 0
    expect_in out "usage: tvl send"
    ;;
  codepages)
    # Code pages by name, in any case, and guessed: the books are those tvl build makes.
    printf '\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80!\r\n' >u.txt  # UTF-8
    start_sim
    reference b0 b.txt 0
    reference c1 c.txt 1
    reference u1 u.txt cyrillic
    send "$work/link" b.txt latin1 c.txt CYRILLIC u.txt auto
    expect_status 0
    expect_same store/b.tvl ref/b0
    expect_same store/c.tvl ref/c1
    expect_same store/u.tvl ref/u1
    expect_in err "tvl send: code page cyrillic for u.txt: a UTF-8 text of Cyrillic letters"
    reference u-named u.txt cyrillic --name same
    reference c-named c.txt cyrillic --name same
    expect_same ref/u-named ref/c-named  # the UTF-8 text gives the book of its CP1251 twin
    # A script none of the code pages holds is named, as tvl build names it.
    printf '\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94 \xec\x84\xb8\xea\xb3\x84\n' >k.txt
    send "$work/link" k.txt auto
    expect_status 0
    expect_in err "tvl send: warning: the handheld cannot show Hangul; k.txt: "
    send "$work/link" c.txt -9
    expect_status 2
    expect_in err "unknown code page 9 for c.txt (latin1, cyrillic, gb2312, latin2, auto, or 0 to 3)"
    ;;
  reflow)
    # --reflow joins the lines of every book: the books are those tvl build --reflow makes,
    # the book of the text as one line per paragraph; without it the books stay as they were.
    fmt -w 30 /usr/share/common-licenses/GPL-3 >full.txt
    head -n 120 full.txt >w.txt
    start_sim
    reference w-joined w.txt 0 --reflow
    reference w-plain w.txt 0
    cmp -s ref/w-joined ref/w-plain && fail "--reflow changed nothing"
    send "$work/link" --reflow w.txt 0 b.txt 0
    expect_status 0
    expect_same store/w.tvl ref/w-joined
    reference b0 b.txt 0
    expect_same store/b.tvl ref/b0  # a text of one line is the same joined or not
    rm -f store/w.tvl
    send "$work/link" w.txt 0
    expect_status 0
    expect_same store/w.tvl ref/w-plain
    ;;
  typeset)
    # --typeset sets the pages of every book: the books are those tvl build --typeset makes,
    # in the language named; without it the books stay as they were.
    cp /usr/share/common-licenses/GPL-3 g.txt
    start_sim
    reference g-set g.txt 0 --typeset --language en
    reference g-plain g.txt 0
    cmp -s ref/g-set ref/g-plain && fail "--typeset changed nothing"
    reference b0 b.txt 0
    send "$work/link" --typeset --language en g.txt 0 b.txt 0
    expect_status 0
    expect_same store/g.tvl ref/g-set
    rm -f store/g.tvl
    send "$work/link" g.txt 0
    expect_status 0
    expect_same store/g.tvl ref/g-plain
    send "$work/link" --language en g.txt 0
    expect_status 2
    expect_in err "give --typeset too"
    ;;
  ebooks)
    # An FB2 in windows-1251 and an HTML page, sent as texts are: each the book tvl build makes
    # of it, stored under the name of its file.
    printf '<?xml version="1.0" encoding="windows-1251"?>\n<FictionBook><description><title-info><book-title>Title</book-title></title-info></description><body><p>\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!</p></body></FictionBook>\n' >book.fb2
    printf '<html><head><title>Pa/ge</title></head><body><p>One &amp; two</p></body></html>\n' >page.html
    start_sim
    reference fb2 book.fb2 1
    reference html page.html 0
    send "$work/link" book.fb2 1 page.html 0
    expect_status 0
    expect_same store/Title.tvl ref/fb2
    expect_same store/Pa-ge.tvl ref/html
    expect_in out "book.fb2 -> ./Title.tvl: TransferOk"
    expect_no_temporaries
    ;;
  terminal)
    # stderr on a terminal: one progress line per task, redrawn in place, ending at 100%.
    command -v script >/dev/null || { echo "skipped: no script(1)"; exit 77; }
    start_sim
    script -qefc "'$bin/tvl' send '$work/link' a.txt 0" /dev/null >typescript 2>&1 ||
      fail "tvl send under script(1) failed: $(tail -n 3 typescript)"
    expect_in typescript $'\rSending file ./a.tvl ... ['
    expect_in typescript "] 100% "
    expect_in typescript "a.txt -> ./a.tvl: TransferOk"
    ;;
  verbose)
    start_sim
    send --verbose "$work/link" b.txt 0
    expect_status 0
    expect_in err "connect: session open"
    expect_in err "> 0A 0B 01 00 01 55"  # the probe, with its meaning
    expect_in err "end of session"
    ;;
  interrupt)  # plain-only
    # Ctrl-C during a slow transfer: tvl send ends the session and leaves no file behind.
    start_sim --baud 4800
    text 60000 >slow.txt
    stop_while_sending INT 0.5 "$bin/tvl" send --verbose "$work/link" slow.txt 0
    expect_status 130
    expect_faster 3
    expect_in err "interrupted"
    expect_in err "end of session"  # the end frame went out, the line was not just dropped
    # The book was stopped, not lost to the link.
    expect_in out "slow.txt -> ./slow.tvl: stopped (a file of "
    expect_in err "not arrived: slow (slow.txt): stopped before it arrived"
    expect_not_in err "link failed"
    expect_not_in err "failed: TransferLinkError"
    expect_absent store/slow.tvl
    expect_no_temporaries
    ;;
  terminate)  # plain-only
    # SIGTERM and SIGHUP stop tvl send as Ctrl-C does, with 128 + the signal's number; after
    # SIGKILL, which no program can answer, only the built book is left in TMPDIR.
    text 60000 >slow.txt
    for sig in TERM:143 HUP:129 KILL:137; do
      start_sim --baud 4800
      stop_while_sending "${sig%:*}" 0 "$bin/tvl" send "$work/link" slow.txt 0
      expect_status "${sig#*:}"
      expect_absent store/slow.tvl
      kill "$sim_pid"
      wait "$sim_pid" 2>/dev/null || true
      sim_pid=
      if [ "${sig%:*}" = KILL ]; then
        loose=$(find "$TMPDIR" -mindepth 1 ! -name 'TAV*')
        [ -z "$loose" ] || fail "left in TMPDIR: $loose"
        [ "$(find "$TMPDIR" -mindepth 1 -name 'TAV*' | wc -l)" = 1 ] || fail "no built book left"
        rm -rf "${TMPDIR:?}"/*
      else
        expect_in err "interrupted"
        expect_no_temporaries
      fi
    done
    ;;
  interrupt-usb)  # plain-only
    # Ctrl-C during a slow transfer on the USB port: Ferry sees it between chunks and in its
    # waits, so tvl send ends at once, not when the whole file has gone; nothing is left under
    # a final name.
    start_sim --usb --baud 4800
    text 60000 >slow.txt
    stop_while_sending INT 0.5 env TAVOLIN_USB="$work/link" "$bin/tvl" send --verbose USB slow.txt 0
    echo "ended ${elapsed_ms} ms after SIGINT"
    expect_status 130
    expect_faster 2
    expect_in err "interrupted"
    expect_in err "ended with 7"  # Ferry's own word: cancelled
    expect_in err "not arrived: slow (slow.txt): stopped before it arrived"
    expect_not_in err "link failed"
    expect_absent store/slow.tvl
    expect_no_temporaries
    ;;
  interrupt-connect)  # plain-only
    # Ctrl-C while tvl send waits for a handheld that does not answer: it ends at once and
    # says "interrupted", not that the connection timed out.
    for port in serial USB; do
      start_sim --silent
      set +e
      if [ "$port" = USB ]; then
        TAVOLIN_USB=$work/link "$bin/tvl" send USB a.txt 0 >out 2>err &
      else
        "$bin/tvl" send "$work/link" a.txt 0 >out 2>err &
      fi
      tvl_pid=$!
      sleep 0.7
      kill -INT "$tvl_pid"
      start=$(now_ms)
      wait "$tvl_pid"
      status=$?
      set -e
      elapsed_ms=$(($(now_ms) - start))
      echo "$port: ended ${elapsed_ms} ms after SIGINT"
      expect_status 130
      expect_faster 2
      expect_in err "interrupted"
      expect_not_in err "Connection time out!"
      expect_not_in err "did not answer"
      kill "$sim_pid"
      wait "$sim_pid" 2>/dev/null || true
      sim_pid=
    done
    expect_no_temporaries
    ;;
  interrupt-build)  # plain-only
    # Ctrl-C while books are built: the run stops after the current book, sends nothing and
    # leaves neither a built nor a temporary file.
    start_sim
    { yes "A long line of a long book that takes a while to lay out, page after page." ||
      true; } | head -c 20000000 >long.txt  # yes ends on SIGPIPE
    books=()
    for _ in $(seq 30); do books+=(long.txt 0); done
    set +e
    "$bin/tvl" send "$work/link" "${books[@]}" >out 2>err &
    tvl_pid=$!
    for _ in $(seq 100); do grep -q "Creating pages" err && break; sleep 0.05; done
    kill -INT "$tvl_pid"
    wait "$tvl_pid"
    status=$?
    set -e
    expect_status 130
    built=$(grep -c "Creating pages" err || true)
    [ "$built" -lt 30 ] || fail "all 30 books were built"
    [ ! -s out ] || fail "something was sent"
    [ -z "$(ls store)" ] || fail "the store is not empty"
    expect_no_temporaries
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "ok $case_name"
