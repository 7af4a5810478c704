#!/bin/sh
# The manual page as man shows it: under the C locale (no LANG, as on a
# minimal Debian, where man formats for the ascii device) and under a UTF-8
# locale, troff warns about nothing and every Chinese name comes with its
# pinyin and meaning; only the UTF-8 page shows the characters themselves.
# Usage: manual_page.sh PAGE (the configured typing-game.6)
set -eu
page="$1"
command -v man >/dev/null 2>&1 || { echo "manual: man is missing (scripts/setup test installs man-db)"; exit 77; }
[ -f "$page" ] || { echo "manual: FAIL: no page at $page"; exit 1; }

fail() { echo "manual: FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# $1 names the locale, $2 is LC_ALL's value or empty for none at all.
show() {
  if [ -n "$2" ]; then
    env -u LANG -u LANGUAGE LC_ALL="$2" MANWIDTH=80 man --warnings -l "$page" >"$work/$1.out" 2>"$work/$1.err"
  else
    env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES MANWIDTH=80 \
      man --warnings -l "$page" >"$work/$1.out" 2>"$work/$1.err"
  fi
  [ ! -s "$work/$1.err" ] || fail "under $1 troff warns: $(cat "$work/$1.err")"
  # One line of single spaces, so a phrase broken across lines still matches.
  tr -s ' \n' '  ' <"$work/$1.out" >"$work/$1.text"
  for text in 'dazi youxi, Chinese for' 'typing game' 'kaishi youxi, Chinese for' 'start game'; do
    grep -q "$text" "$work/$1.text" || fail "under $1 the page lacks \"$text\": $(cat "$work/$1.out")"
  done
  ! grep -q '( *)' "$work/$1.text" || fail "under $1 a name dropped out: $(grep -o '.\{30\}( *).\{30\}' "$work/$1.text")"
}

show C ""
! LC_ALL=C grep -q '[^ -~]' "$work/C.out" || fail "under C the page holds bytes that are not ASCII: $(LC_ALL=C grep '[^ -~]' "$work/C.out")"
echo "manual: under the C locale the page is plain ASCII, without warnings"

show C.UTF-8 C.UTF-8
for text in 打字游戏 开始游戏; do
  grep -q "$text" "$work/C.UTF-8.text" || fail "under C.UTF-8 the page lacks $text"
done
echo "manual: under C.UTF-8 the page shows the Chinese names, without warnings"
