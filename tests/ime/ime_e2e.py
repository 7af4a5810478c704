"""The real typing-game with fcitx5's Unicode entry, driven from outside.

Usage: /usr/bin/python3 ime_e2e.py GAME

Keys go through the input method daemon, one at a time with gaps longer than
a frame, so a composition spans many frames of the fall and every per-frame
emptying of the answer box meets it. The box's pre-edit is not on the
accessibility bus; the game logs it to standard error under its logging
category typing.preedit.
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
from desktop import check, lines, text, wait_until  # noqa: E402
from player import Player  # noqa: E402
from record_text import CORRECT_ENTRY, RESET_RECORD, skip_of  # noqa: E402

KEY_GAP = 0.2  # longer than the slowest frame (100 ms)
STARTED = time.monotonic()


def step(message):
    print(f"ime: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


class UnicodeEntryPlayer(Player):
    """Answers through fcitx5's Unicode entry (ctrl+shift+u, the hex digits, Space)."""

    def __init__(self, d, game):
        super().__init__(d, game, KEY_GAP)

    def unicode_entry(self, character, open_next=False):
        """Commits one character through the unicode entry; waits for the commit.

        With open_next the next entry opens right after the commit, within the
        same frame, so a composition is under way when the frame empties the box."""
        seen = len(self.events())
        self.slow_keys("ctrl+shift+u", *format(ord(character), "x"))
        if open_next:
            self.game.key("space", "ctrl+shift+u", delay_ms=0)
            time.sleep(KEY_GAP)
        else:
            self.slow_keys("space")
        return self.wait_commit(seen, character)

    def answer_right(self, target, opened=False):
        if opened:
            seen = len(self.events())
            self.slow_keys(*format(ord(target), "x"), "space")
            self.wait_commit(seen, target)
        else:
            self.unicode_entry(target)
        self.counted(target)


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
    seen = len(p.events())
    p.slow_keys(*"zhong")
    time.sleep(1)
    events = p.events()[seen:]
    check(events, "no input method event for zhong")
    check(p.falling() is not None, "the fall ended during the hold, so no frame met the composition")
    preedit, commit = events[-1]
    check(preedit.replace(" ", "") == "zhong" and commit == "",
          f"after a second of frames the pre-edit is {preedit!r} (commit {commit!r}); events: {events}")
    check(all(commit == "" for _, commit in events), f"letters were committed: {events}")
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} while composing")
    step(f"the pre-edit {preedit!r} held for a second of frames")
    p.slow_keys("space")
    committed = wait_until(lambda: [c for _, c in p.events()[seen:] if c], 5, "the commit of zhong")
    check(len(committed) == 1 and len(committed[0]) == 1, f"zhong committed {committed}")
    step(f"zhong committed {committed[0]}")


def erased_then(p, key):
    """Pinyin typed and erased with BackSpace, then Enter that skips or End
    that stops: nothing of the erased composition reaches the box."""
    target = p.new_game()
    seen = len(p.events())
    p.slow_keys("j", "i")
    wait_until(lambda: (evs := p.events()[seen:]) and evs[-1][0] != "", 3,
               f"the pre-edit of ji (events: {p.events()[seen:]})")
    p.slow_keys("BackSpace", "BackSpace")
    wait_until(lambda: p.events()[-1][0] == "", 3, f"ji erased (events: {p.events()[seen:]})")
    p.game.key(key)
    if key == "Return":
        wait_until(lambda: skip_of(target) in lines(p.record()), 5, f"the skip entry for {target}")
    else:
        wait_until(p.summary_shown, 5, "the summary after End")
    time.sleep(1)
    events = p.events()[seen:]
    check(all(commit == "" for _, commit in events), f"{key} after the erased ji committed: {events}")
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} after {key}")
    check(not CORRECT_ENTRY.search(lines(p.record())), f"an answer was counted: {lines(p.record())!r}")
    step(f"ji typed and erased, then {key}: nothing committed")


def left_open_then_new_game(p):
    """Pinyin still composing when the character reaches the bottom: the next
    game starts with an empty box, and its first key composes alone."""
    p.new_game()
    seen = len(p.events())
    p.slow_keys("s", "h", "i")
    wait_until(lambda: (evs := p.events()[seen:]) and evs[-1][0] != "", 3,
               f"the pre-edit of shi (events: {p.events()[seen:]})")
    # The speed reaches 1 ms a frame after about ten seconds.
    wait_until(p.summary_shown, 30, "the character at the bottom")
    seen = len(p.events())
    target = p.new_game()
    time.sleep(0.5)
    events = p.events()[seen:]
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} in the new game; events: {events}")
    check(not events or events[-1][0] == "", f"the new game began with a pre-edit; events: {events}")
    check(not CORRECT_ENTRY.search(lines(p.record())), f"an answer was counted: {lines(p.record())!r}")
    check(p.falling() == target, f"the first character {target} no longer falls")
    seen = len(p.events())
    p.slow_keys("a")
    preedit = wait_until(lambda: (evs := p.events()[seen:]) and evs[-1][0], 3,
                         f"the pre-edit of a (events: {p.events()[seen:]})")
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
        game = d.start_game(game_path, env={**im_env, **im.preedit_log()})
        game.focus()
        step("the game is up")
        p = UnicodeEntryPlayer(d, game)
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
