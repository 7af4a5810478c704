"""The real typing-game with fcitx5's Unicode entry, driven from outside.

Usage: /usr/bin/python3 ime_e2e.py GAME

Keys go through the input method daemon, one at a time with gaps longer than
a frame, so a composition spans many frames of the fall and every per-frame
emptying of the answer box meets it. The box's pre-edit is not on the
accessibility bus; the game logs it to standard error under
TYPING_GAME_LOG_PREEDIT.
"""

import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
from desktop import Failure, check, description, lines, text, wait_until  # noqa: E402

RESET_RECORD = "游戏记录：答对【0】个字，跳过【0】个字\n-----------游戏开始-----------"
KEY_GAP = 0.2  # longer than the slowest frame (100 ms)
STARTED = time.monotonic()
CORRECT_ENTRY = re.compile("\n汉字：【(.)】\n结果：答对\n耗时：[0-9.]+\n" + "-" * 30)


def step(message):
    print(f"ime: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


class Player:
    def __init__(self, d, game):
        self.d = d
        self.game = game
        self.canvas = game.control("canvas")
        self.record = game.control("record")
        self.answer = game.control("answer")

    def im_events(self):
        return im.events(self.d)

    def slow_keys(self, *names):
        for name in names:
            self.game.key(name)
            time.sleep(KEY_GAP)

    def falling(self):
        shown = description(self.canvas())
        return shown if len(shown) == 1 else None

    def new_game(self):
        """Starts a game; gives the first falling character."""
        self.game.click_start()
        wait_until(lambda: lines(self.record()) == RESET_RECORD, 5, "the reset text in the record box")
        return wait_until(self.falling, 5, "a falling character")

    def unicode_entry(self, character, open_next=False):
        """Commits one character through the unicode entry; waits for the commit.

        With open_next the next entry opens right after the commit, within the
        same frame, so a composition is under way when the frame empties the box."""
        seen = len(self.im_events())
        self.slow_keys("ctrl+shift+u", *format(ord(character), "x"))
        if open_next:
            self.game.key("space", "ctrl+shift+u", delay_ms=0)
            time.sleep(KEY_GAP)
        else:
            self.slow_keys("space")
        return wait_until(lambda: any(commit == character for _, commit in self.im_events()[seen:]),
                          5, f"the commit of {character} (input method events: {self.im_events()[seen:]})")

    def answer_right(self, target, opened=False):
        if opened:
            seen = len(self.im_events())
            self.slow_keys(*format(ord(target), "x"), "space")
            wait_until(lambda: any(commit == target for _, commit in self.im_events()[seen:]),
                       5, f"the commit of {target} (input method events: {self.im_events()[seen:]})")
        else:
            self.unicode_entry(target)
        entry = wait_until(lambda: CORRECT_ENTRY.search(lines(self.record())), 5,
                           f"the correct entry for {target}")
        check(entry.group(1) == target, f"correct entry for {entry.group(1)!r}, typed {target!r}")
        first = lines(self.record()).split("\n")[0]
        check(first == "游戏记录：答对【1】个字，跳过【0】个字", f"first line after the answer: {first!r}")
        wait_until(lambda: text(self.answer()) == "", 5, "the answer box emptied after the answer")


def right_answer(p):
    target = p.new_game()
    p.answer_right(target)
    step(f"typed {target} (U+{ord(target):04x}) through the unicode entry: counted and logged")


def wrong_then_right(p):
    target = p.new_game()
    wrong = "一" if target != "一" else "二"
    p.unicode_entry(wrong, open_next=True)
    wait_until(lambda: text(p.answer()) == "", 5, f"the wrong {wrong} emptied from the answer box")
    check(lines(p.record()) == RESET_RECORD, f"a wrong answer was logged: {lines(p.record())!r}")
    check(p.falling() == target, f"the canvas shows {p.falling()!r}, not the same falling {target}")
    step(f"the wrong {wrong} was emptied, nothing logged")
    p.answer_right(target, opened=True)
    step(f"then {target} was answered right through the entry opened before the emptying")


def composition_survives(p):
    p.new_game()
    seen = len(p.im_events())
    p.slow_keys(*"zhong")
    time.sleep(1)
    events = p.im_events()[seen:]
    check(events, "no input method event for zhong")
    check(p.falling() is not None, "the fall ended during the hold, so no frame met the composition")
    preedit, commit = events[-1]
    check(preedit.replace(" ", "") == "zhong" and commit == "",
          f"after a second of frames the pre-edit is {preedit!r} (commit {commit!r}); events: {events}")
    check(all(commit == "" for _, commit in events), f"letters were committed: {events}")
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} while composing")
    step(f"the pre-edit {preedit!r} held for a second of frames")
    p.slow_keys("space")
    committed = wait_until(lambda: [c for _, c in p.im_events()[seen:] if c], 5, "the commit of zhong")
    check(len(committed) == 1 and len(committed[0]) == 1, f"zhong committed {committed}")
    step(f"zhong committed {committed[0]}")


def erased_then(p, key):
    """Pinyin typed and erased with BackSpace, then Enter that skips or End
    that stops: nothing of the erased composition reaches the box."""
    target = p.new_game()
    seen = len(p.im_events())
    p.slow_keys("j", "i")
    wait_until(lambda: (evs := p.im_events()[seen:]) and evs[-1][0] != "", 3,
               f"the pre-edit of ji (events: {p.im_events()[seen:]})")
    p.slow_keys("BackSpace", "BackSpace")
    wait_until(lambda: p.im_events()[-1][0] == "", 3, f"ji erased (events: {p.im_events()[seen:]})")
    p.game.key(key)
    if key == "Return":
        wait_until(lambda: f"汉字：【{target}】\n结果：跳过" in lines(p.record()), 5, f"the skip entry for {target}")
    else:
        wait_until(lambda: description(p.canvas()).startswith("本次游戏结束"), 5, "the summary after End")
    time.sleep(1)
    events = p.im_events()[seen:]
    check(all(commit == "" for _, commit in events), f"{key} after the erased ji committed: {events}")
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} after {key}")
    check(not CORRECT_ENTRY.search(lines(p.record())), f"an answer was counted: {lines(p.record())!r}")
    step(f"ji typed and erased, then {key}: nothing committed")


def left_open_then_new_game(p):
    """Pinyin still composing when the character reaches the bottom: the next
    game starts with an empty box, and its first key composes alone."""
    p.new_game()
    seen = len(p.im_events())
    p.slow_keys("s", "h", "i")
    wait_until(lambda: (evs := p.im_events()[seen:]) and evs[-1][0] != "", 3,
               f"the pre-edit of shi (events: {p.im_events()[seen:]})")
    # The speed reaches 1 ms a frame after about ten seconds.
    wait_until(lambda: description(p.canvas()).startswith("本次游戏结束"), 30, "the character at the bottom")
    seen = len(p.im_events())
    target = p.new_game()
    time.sleep(0.5)
    events = p.im_events()[seen:]
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} in the new game; events: {events}")
    check(not events or events[-1][0] == "", f"the new game began with a pre-edit; events: {events}")
    check(not CORRECT_ENTRY.search(lines(p.record())), f"an answer was counted: {lines(p.record())!r}")
    check(p.falling() == target, f"the first character {target} no longer falls")
    seen = len(p.im_events())
    p.slow_keys("a")
    preedit = wait_until(lambda: (evs := p.im_events()[seen:]) and evs[-1][0], 3,
                         f"the pre-edit of a (events: {p.im_events()[seen:]})")
    check(preedit.replace(" ", "") == "a", f"the first key of the new game composed {preedit!r}")
    p.slow_keys("BackSpace")
    step(f"shi left open at the bottom; the new game began empty (events at the click: {events}) "
         f"and its first key composed {preedit!r}")


def main(game_path):
    if shutil.which("fcitx5") is None:
        print("skipped: fcitx5 is missing (scripts/setup test installs it)")
        return desktop.SKIP
    with desktop.Desktop() as d:
        im_env = im.start_fcitx5(d)
        game = d.start_game(game_path, env={**im_env, "TYPING_GAME_LOG_PREEDIT": "1"})
        game.focus()
        step("the game is up")
        p = Player(d, game)
        right_answer(p)
        wrong_then_right(p)
        composition_survives(p)
        erased_then(p, "Return")
        erased_then(p, "End")
        left_open_then_new_game(p)
        game.quit_by_escape()
        step("Esc ended the game")
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:])
