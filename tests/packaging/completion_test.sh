#!/usr/bin/env bash
# tvl's bash completion, run as bash runs it on a TAB: each case is a command line with the
# cursor at its end and the words that completion must offer (exactly, in sorted order).
#   completion_test.sh BIN_DIR COMPLETION_FILE
set -uo pipefail
bin=${1:?usage: completion_test.sh BIN_DIR COMPLETION_FILE}
script=${2:?usage: completion_test.sh BIN_DIR COMPLETION_FILE}
tvl=$(cd "$bin" && pwd)/tvl

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "SKIP: no bash-completion"; exit 77; }
# shellcheck disable=SC1090
source "$script"

work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p font fonts dev
touch story.txt story.tvl roman.tvl notes.hex dev/ttyQZ0
# A QZExternal font of the working directory's font directory (the QZF0 header of 10 bytes,
# 256 empty records of 4 bytes).
{ printf 'QZF0\0\0\1\0\4\0'; head -c 1024 /dev/zero; } >font/cyr.qzf

status=0
# expect LINE WORD... : completing LINE (after the program name) offers exactly the WORDs.
expect() {
  local line="$tvl $1"
  shift
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tvl "$tvl" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
  [ $# -eq 0 ] && want=$(printf '\n' | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "FAIL: '${COMP_LINE#"$tvl" }' offered [$got], expected [$want]"
    status=1
  fi
}

commands=$("$tvl" --help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit }
                                 on && /^  [a-z0-9]/ { print $1 }')
# shellcheck disable=SC2086
expect "" $commands --help
expect "in" info
expect "gb" gb2312-font
# Options come from the command's help: both spellings of -o/--output, every one of a line
# that names two, and none of the words in the descriptions.
expect "build --" --output --codepage --input-encoding --family --font --name --font-dir --simplified --reflow --typeset --language --help
expect "build -" -o --output --codepage --input-encoding --family --font --name --font-dir --simplified --reflow --typeset --language --help
expect "send --f" --family --font --font-dir
expect "info --" --json --help
# render's help continues its usage line with options that its option lines name again.
expect "render story.tvl --s" --sheet --scale --simplified
expect "render story.tvl --" --output --sheet --scale --text --codepage --input-encoding --family --font --reflow --simplified --typeset --language --font-dir --help
expect "build story.txt --codepage " latin1 cyrillic gb2312 latin2 auto 0 1 2 3
expect "build story.txt --codepage l" latin1 latin2
expect "build story.txt --simplified a" auto always
expect "build story.txt --typeset --language de_" de_AT de_BE de_CH de_DE de_LI de_LU
expect "build story.txt --input-encoding K" KOI8-R KOI8-U
expect "send --input-encoding U" UTF-8 UTF-16 UTF-16LE UTF-16BE
expect "build --family " QZInternal Rom GB2312X16 QZExternal
expect "build --family Q" QZInternal QZExternal
# Fonts are those of the catalogue: of the family given, from the font directory given.
expect "build --family QZExternal --font " cyr.qzf
expect "build --family Rom --font " cyrillicNormal latin2Normal
expect "fonts --font-dir fonts --family QZExternal --font "
expect "build --font-dir f" font fonts
# Files: any for a text and an output, books for info and page, sources for --from.
expect "build st" story.txt story.tvl
expect "build story.txt -o r" roman.tvl
expect "info " dev font fonts roman.tvl story.tvl
expect "page story.tvl "
expect "gb2312-font --from n" notes.hex
# send: a port name in any letter case, or a device path; then FILE CODEPAGE pairs.
expect "send " COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9 COM10 USB
expect "send com1" COM1 COM10
expect "send u" USB
expect "send --verbose U" USB
expect "send $work/dev/tty" "$work/dev/ttyQZ0"
expect "send COM1 st" story.txt story.tvl
expect "send COM1 story.txt " latin1 cyrillic gb2312 latin2 auto 0 1 2 3
expect "send COM1 story.txt 0 st" story.txt story.tvl
expect "send --connect-timeout 5 COM1 story.txt " latin1 cyrillic gb2312 latin2 auto 0 1 2 3
expect "send --input-encoding KOI8-R COM1 story.txt " latin1 cyrillic gb2312 latin2 auto 0 1 2 3
expect "send --family Rom --font cyrillicNormal COM1 story.txt " latin1 cyrillic gb2312 latin2 auto \
  0 1 2 3
exit $status
