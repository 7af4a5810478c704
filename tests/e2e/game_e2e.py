"""One game of the real typing-game on an X server, played from outside.

Usage: /usr/bin/python3 game_e2e.py GAME CHAR_READINGS [SCREENSHOT_DIR]
CHAR_READINGS is the helper that prints a character's readings from the pinyin
table, the first one first.
With TYPING_GAME_SCREENSHOT=1 it also saves screenshot-game.png and
screenshot-summary.png into SCREENSHOT_DIR.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import Failure, check, description, lines, name, press, text, wait_until  # noqa: E402
from record_text import (INITIAL_RECORD, RESET_RECORD, SKIP_ENTRY, SUMMARY, SUMMARY_HEAD,  # noqa: E402
                         first_line, right_count)
# The seconds are checked apart, for a clearer report.
from record_text import CORRECT_ENTRY_ANY_TIME as CORRECT_ENTRY  # noqa: E402

SPEED = re.compile("当前速度：([0-9]+)")


def step(message):
    print("e2e: " + message, flush=True)


def falling_character(canvas):
    """The character the canvas shows while one falls."""
    character = shown(canvas)
    return character if len(character) == 1 else None


def speed(label):
    match = SPEED.fullmatch(text(label()))
    return int(match.group(1)) if match else None


def shown(canvas):
    """What the canvas says it shows, line breaks as in the controls."""
    return description(canvas()).replace("\r\n", "\n")


def first_reading(helper, character):
    """The everyday reading, which char_readings prints first."""
    return subprocess.run([helper, character], capture_output=True, text=True, check=True,
                          timeout=10).stdout.split("\n")[0]


def check_names(game):
    """What a screen reader announces for each control."""
    expected = {
        "window": "打字游戏",
        "start": "开始游戏",
        "canvas": "画板",
        "answer": "请输入你看到的字，不认识的字按【回车】跳过，按【end】键结束游戏",
        "record": "游戏记录",
    }
    for kind, wanted in expected.items():
        got = name(game.control(kind)())
        check(got == wanted, f"the {kind} is named {got!r}, not {wanted!r}")


def play(game, reading_helper, screenshots):
    canvas = game.control("canvas")
    record = game.control("record")
    label = game.control("speed")

    check_names(game)
    step("the controls carry their accessible names")
    game.focus()
    check(lines(record()) == INITIAL_RECORD, f"record before the first game: {lines(record())!r}")
    game.click_start()
    wait_until(lambda: lines(record()) == RESET_RECORD, 5, "the reset text in the record box")
    step("Start wrote the reset text")

    first_speed = wait_until(lambda: speed(label), 5, "the speed label to show a speed")
    check(1 <= first_speed < 100, f"speed {first_speed} after the first tick")

    skipped = wait_until(lambda: falling_character(canvas), 5, "a falling character on the canvas")
    game.key("Return")
    entry = wait_until(lambda: SKIP_ENTRY.search(lines(record())), 5, "the skip entry")
    check(entry.group(1) == skipped, f"skip entry for {entry.group(1)!r}, the canvas showed {skipped!r}")
    pinyin = entry.group(2)
    check(re.fullmatch("[a-z]{0,6}", pinyin) is not None, f"pinyin {pinyin!r} is not lowercase ASCII")
    reading = first_reading(reading_helper, skipped)
    check(pinyin == reading, f"pinyin {pinyin!r} of {skipped}, its first reading is {reading!r}")
    check(lines(record()).startswith(first_line(0, 1) + "\n"),
          f"first line after a skip: {lines(record()).splitlines()[0]!r}")
    step(f"Enter skipped {skipped} with pinyin {pinyin!r}")

    answered = None
    typed = []
    # Typed text can miss on a loaded machine: a key sent while xdotool
    # remaps its keyboard, or a character read just before the next fall
    # replaced it. The wrong text is gone at the next frame, so typing again
    # is safe; a game that ended meanwhile is started again.
    for attempt in range(1, 6):
        target = wait_until(lambda: falling_character(canvas), 5, "the next falling character")
        game.type(target)
        typed.append(target)
        try:
            answered = wait_until(lambda: CORRECT_ENTRY.search(lines(record())), 2, "the correct entry")
            break
        except Failure:
            now = shown(canvas)
            step(f"try {attempt}: typing {target} gave no correct entry; the canvas shows {now[:12]!r}")
            if SUMMARY_HEAD in now:
                game.click_start()
                wait_until(lambda: lines(record()) == RESET_RECORD, 5, "the reset text")
    check(answered is not None, "no correct answer in five tries")
    check(answered.group(1) in typed, f"correct entry for {answered.group(1)!r}, typed {typed}")
    seconds = answered.group(2)
    check(re.fullmatch("[0-9]+(\\.[0-9]{1,3})?", seconds) and float(seconds) > 0,
          f"answer time {seconds!r}")
    check(lines(record()).startswith(right_count(1)),
          f"first line after a correct answer: {lines(record()).splitlines()[0]!r}")
    step(f"typed {answered.group(1)}, answered in {seconds} s")

    later_speed = wait_until(lambda: (s := speed(label)) is not None and s < first_speed and s, 5,
                             "the speed to count down")
    step(f"the speed counted down from {first_speed} to {later_speed}")
    if screenshots:
        # About eight seconds into the game the character is a third of the
        # way down the canvas.
        wait_until(lambda: (s := speed(label)) is not None and s <= 20, 15, "speed 20 for the screenshot")
        check(falling_character(canvas), "no character falling for the screenshot")
        game.screenshot(os.path.join(screenshots, "screenshot-game.png"))

    skips_before_end = len(SKIP_ENTRY.findall(lines(record())))
    corrects_before_end = len(CORRECT_ENTRY.findall(lines(record())))
    game.key("End")
    summary = wait_until(lambda: SUMMARY.fullmatch(shown(canvas)), 5, "the summary on the canvas")
    check((int(summary.group(1)), int(summary.group(2))) == (corrects_before_end, skips_before_end),
          f"summary counts {summary.group(1)}, {summary.group(2)}; record has "
          f"{corrects_before_end} correct, {skips_before_end} skipped")
    if corrects_before_end == 1:
        check(float(summary.group(3)) == round(float(seconds), 3) == float(summary.group(4)),
              f"summary times {summary.group(3)}, {summary.group(4)} for one answer of {seconds} s")
    step("End drew the summary: " + shown(canvas).replace("\n", " / "))
    if screenshots:
        game.screenshot(os.path.join(screenshots, "screenshot-summary.png"))
    check_summary_survives_a_repaint(game)


def lit_pixels(rgb):
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i] > 128 and rgb[i + 1] > 128 and rgb[i + 2] > 128)


def check_summary_survives_a_repaint(game):
    """The summary of a finished game is still on the screen after the window
    was unmapped and mapped again and repainted from nothing."""
    def pixels_if(test):
        pixels = game.canvas_pixels()
        return pixels if test(pixels) else None

    before = wait_until(lambda: pixels_if(lambda p: lit_pixels(p) > 200), 5, "the summary's pixels on the screen")
    game.hide_and_show()
    after = wait_until(lambda: pixels_if(lambda p: p == before), 5,
                       "the same summary on the screen after the window was hidden and shown")
    step(f"the summary survived the window being hidden and shown ({lit_pixels(after)} lit pixels)")


def start_by_action_and_quit(game):
    """A screen reader starts a game through the button's action; Esc then
    ends the program in the middle of a fall."""
    record = game.control("record")
    press(game.control("start")())
    wait_until(lambda: lines(record()) == RESET_RECORD, 5, "the reset text after the start action")
    wait_until(lambda: falling_character(game.control("canvas")), 5, "a character falling")
    step("the start button's action started a new game")
    game.focus()
    game.key("Escape")


def main(game_path, reading_helper, screenshot_dir=""):
    screenshots = screenshot_dir if os.environ.get("TYPING_GAME_SCREENSHOT") == "1" else ""
    with desktop.Desktop() as d:
        # The C locale, the least friendly to Chinese: every text must still come out right.
        game = d.start_game(game_path, env={"LC_ALL": "C", "LANG": "C"})
        play(game, reading_helper, screenshots)
        start_by_action_and_quit(game)
        code = game.wait_exit(10)
        check(code == 0, f"Esc ended the game with exit code {code}: {d.log('typing-game')}")
        step("Esc during a fall ended the game with exit code 0")
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:])
