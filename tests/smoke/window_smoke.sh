#!/bin/sh
# Smoke test of the real game: without a display, or without a Chinese font,
# it reports a fatal error on standard error (without a font on a display, in a
# box as well) and exits 255; on an Xvfb of its own (no window manager) its
# window has a 546x472 client area centred on the screen, Esc ends it with exit
# code 0, and so does the destruction of its window by another client.
# Usage: window_smoke.sh GAME [SCREENSHOT_PNG]
set -eu
game="$1"
screenshot="${2:-}"

for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "smoke: $tool is missing (scripts/setup test installs it)"; exit 77; }
done
# The whole test runs on the X server and session bus the harness starts
# (tests/support/desktop.py PROGRAM); the checks without a display take
# DISPLAY away from the game themselves.
if [ -z "${SMOKE_ON_XVFB:-}" ]; then
  SMOKE_ON_XVFB=1 exec /usr/bin/python3 "$(dirname "$0")/../support/desktop.py" sh "$0" "$@"
fi

fail() { echo "smoke: FAIL: $*"; exit 1; }

work=$(mktemp -d)
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
# The game chooses its platform itself, as on a desktop.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# No display at all, or one where nothing answers: the fatal error report goes
# to standard error and says which display was asked for.
code=0
env -u DISPLAY "$game" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || code=$?
[ "$code" -eq 255 ] || fail "without a display the exit code is $code, not 255"
grep -q "运行时出错" "$work/nodisplay.err" || fail "without a display no report on standard error"
grep -q "No display could be opened: DISPLAY is not set" "$work/nodisplay.err" \
  || fail "without a display the report does not say so: $(cat "$work/nodisplay.err")"
! grep -q "Reinstalling" "$work/nodisplay.err" || fail "the report advises reinstalling"
echo "smoke: without a display: exit code $code, report on standard error"
code=0
DISPLAY=:97 "$game" >"$work/baddisplay.out" 2>"$work/baddisplay.err" || code=$?
[ "$code" -eq 255 ] || fail "with a display where nothing answers the exit code is $code, not 255"
grep -q 'No display could be opened: DISPLAY is ":97"' "$work/baddisplay.err" \
  || fail "with a bad display the report does not name it: $(cat "$work/baddisplay.err")"
echo "smoke: with DISPLAY=:97 where nothing answers: exit code $code, the report names it"

# Fonts without Simplified Chinese: every character would be an empty box,
# so the game says which package to install and does not start.
mkdir "$work/fc-cache"
cat >"$work/latin-only.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$work/fc-cache</cachedir>
</fontconfig>
EOF
code=0
FONTCONFIG_FILE="$work/latin-only.conf" QT_QPA_PLATFORM=offscreen timeout 30 "$game" >"$work/nofont.out" 2>"$work/nofont.err" || code=$?
[ "$code" -eq 255 ] || fail "without a Chinese font the exit code is $code, not 255"
# The report in both languages, each sentence whole and on its own line:
# $1 is the game's stderr.
check_font_report() {
  cr=$(printf '\r')
  grep -q "^错误信息：没有能显示简体中文的字体，游戏中的汉字会显示为空框。请安装字体包 fonts-noto-cjk（例如 sudo apt install fonts-noto-cjk）。$cr\$" "$1" \
    || fail "without a Chinese font the Chinese sentence is not whole: $(cat "$1")"
  grep -q "^No font for Simplified Chinese is installed, .* Install the package fonts-noto-cjk (sudo apt install fonts-noto-cjk).$cr\$" "$1" \
    || fail "without a Chinese font the report does not name the package on a line of its own: $(cat "$1")"
}
check_font_report "$work/nofont.err"
echo "smoke: without a Chinese font: exit code $code, the report names fonts-noto-cjk"

# The game's window, within 15 s of its start: sets wid. $1 is the game's stderr.
find_window() {
  wid=""
  tries=0
  while [ -z "$wid" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 150 ] || fail "no window captioned 打字游戏; $(cat "$1")"
    sleep 0.1
    wid=$(xdotool search --onlyvisible --name '^打字游戏$' 2>/dev/null | head -n 1 || true)
  done
}

# Waits up to 10 s for the game to end; fails unless its exit code is 0.
# $1 says what ended it, $2 is the game's stderr.
expect_exit_zero() {
  tries=0
  while kill -0 "$game_pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the game ran on for 10 s after $1"
    sleep 0.1
  done
  code=0
  wait "$game_pid" || code=$?
  game_pid=""
  [ "$code" -eq 0 ] || fail "$1 ended the game with exit code $code; $(cat "$2")"
}

# Without a Chinese font on a display, the report's box would show empty
# squares: the report goes to standard error as well, and the box's OK ends
# the game with 255.
FONTCONFIG_FILE="$work/latin-only.conf" "$game" >"$work/nofontbox.out" 2>"$work/nofontbox.err" &
game_pid=$!
wid=""
tries=0
while [ -z "$wid" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 150 ] || fail "without a Chinese font no box captioned 错误; $(cat "$work/nofontbox.err")"
  sleep 0.1
  wid=$(xdotool search --onlyvisible --name '^错误$' 2>/dev/null | head -n 1 || true)
done
check_font_report "$work/nofontbox.err"
xdotool windowfocus --sync "$wid"
xdotool key Return
tries=0
while kill -0 "$game_pid" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "the game ran on for 10 s after its report's box was closed"
  sleep 0.1
done
code=0
wait "$game_pid" || code=$?
game_pid=""
[ "$code" -eq 255 ] || fail "the report's box ended the game with exit code $code, not 255"
echo "smoke: without a Chinese font on a display: the report in a box and on standard error, exit code 255"

# Under the C locale the caption must still reach the X server as "打字游戏".
LC_ALL=C LANG=C "$game" >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
find_window "$work/game.err"

value() { printf '%s\n' "$1" | sed -n "s/^ *$2: *//p"; }
info=$(xwininfo -id "$wid")
root=$(xwininfo -root)
left=$(value "$info" "Absolute upper-left X")
top=$(value "$info" "Absolute upper-left Y")
width=$(value "$info" "Width")
height=$(value "$info" "Height")
screen_w=$(value "$root" "Width")
screen_h=$(value "$root" "Height")
echo "smoke: client ${width}x${height} at ${left},${top} on a ${screen_w}x${screen_h} screen"
[ "$width" -eq 546 ] && [ "$height" -eq 472 ] || fail "client size ${width}x${height}, not 546x472"
# No window manager, so the frame is the client area.
[ "$left" -eq $(((screen_w - width) / 2)) ] && [ "$top" -eq $(((screen_h - height) / 2)) ] \
  || fail "window at ${left},${top} is not centred"

if [ "${TYPING_GAME_SCREENSHOT:-}" = 1 ] && [ -n "$screenshot" ]; then
  command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 \
    || fail "a screenshot needs xwd (x11-apps) and convert (imagemagick)"
  sleep 1
  mkdir -p "$(dirname "$screenshot")"
  xwd -root -silent | convert xwd:- -crop "${width}x${height}+${left}+${top}" +repage "png:$screenshot"
  echo "smoke: screenshot saved to $screenshot"
fi

xdotool windowfocus --sync "$wid"
xdotool key Escape
expect_exit_zero "Esc" "$work/game.err"
echo "smoke: Esc ended the game with exit code 0"

# Another client destroys the window mid-fall: the game ends as a close ends it.
"$game" >"$work/game2.out" 2>"$work/game2.err" &
game_pid=$!
find_window "$work/game2.err"
xdotool windowfocus --sync "$wid"
xdotool key space
sleep 0.5
xdotool windowclose "$wid"
expect_exit_zero "the destruction of its window" "$work/game2.err"
echo "smoke: the window destroyed mid-fall ended the game with exit code 0"
