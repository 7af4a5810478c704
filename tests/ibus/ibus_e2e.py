"""The real typing-game with IBus, through Qt's own IBus input context.

Usage: /usr/bin/python3 ibus_e2e.py GAME

A real ibus-daemon runs in the test's private session bus and X server. Two
m17n engines give the character asked for through a real composition:
m17n:t:unicode (ctrl+u and four hex digits; m17n-db 1.8.0 commits at the
fourth, later releases at the Space after it) and
m17n:zh:tonepy (pinyin with its tone digit, then the candidate's number in
groups of ten), whose key sequence comes from its own table, so the
candidate choice is the same on every run. Keys go one at a time with gaps
longer than a frame, so every composition spans frames of the fall.
"""

import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
from desktop import check, lines, text, wait_until  # noqa: E402
from player import Player  # noqa: E402
from record_text import CORRECT_ENTRY, RESET_RECORD  # noqa: E402

TONEPY = "/usr/share/m17n/zh-tonepy.mim"
UNICODE = "m17n:t:unicode"
PINYIN = "m17n:zh:tonepy"
STARTED = time.monotonic()


def step(message):
    print(f"ibus: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def tonepy_table():
    src = open(TONEPY, encoding="utf-8").read()
    body = src[src.index("\n (map\n"):src.index("(include")]
    table = {}
    for key, one, many in re.findall(r'\(\s*"([a-z0-9:]+)"\s+(?:\?(\S)|\(((?:\s*"[^"]*")+)\s*\))\s*\)', body):
        table[key] = [one] if one else list("".join(re.findall(r'"([^"]*)"', many)))
    return table


def tonepy_keys(table, character):
    """(reading keys, choice keys): the letters and tone digit, then Down per
    group of ten and the candidate's digit (space for a lone candidate); the
    shortest of all sequences that give the character."""
    best = None
    for key, candidates in table.items():
        if character in candidates:
            i = candidates.index(character)
            choice = (["space"] if len(candidates) == 1
                      else ["Down"] * (i // 10) + [str((i % 10 + 1) % 10)])
            if best is None or len(key) + len(choice) < len(best[0]) + len(best[1]):
                best = (list(key), choice)
    check(best is not None, f"{character} is not in {TONEPY}")
    return best


class ComposingPlayer(Player):
    def hold(self, seen, what):
        """A second of frames with a composition open: the last event is a
        pre-edit, nothing is committed, the box is empty and the same
        character still falls."""
        target = self.falling()
        time.sleep(1)
        evs = self.events()[seen:]
        check(evs, f"no input method event for {what}")
        check(evs[-1][0] != "" and evs[-1][1] == "",
              f"after a second of frames the composition of {what} is gone; events: {evs}")
        check(not im.commits(evs), f"{what} committed {im.commits(evs)} before its last key")
        check(text(self.answer()) == "", f"the answer box holds {text(self.answer())!r} while composing")
        check(self.falling() == target, f"the fall of {target} ended during the hold")
        return evs[-1][0]


def unicode_keys(character):
    return ["ctrl+u", *format(ord(character), "04x")]


def end_unicode_entry(p, seen, character):
    """The entry ends at its fourth digit or, where m17n-db waits for it, at a
    Space; a Space after an entry that has ended would go to the answer box."""
    time.sleep(0.5)
    p.entry_ends_with_space = character not in im.commits(im.events(p.d)[seen:])
    if p.entry_ends_with_space:
        p.slow_keys("space")
    p.wait_commit(seen, character)


def unicode_right_answer(p):
    target = p.new_game()
    seen = len(im.events(p.d))
    p.slow_keys(*unicode_keys(target))
    end_unicode_entry(p, seen, target)
    p.counted(target)
    step(f"typed {target} (U+{ord(target):04X}) through Unicode entry: counted and logged")


def unicode_wrong_then_held_right(p):
    target = p.new_game()
    wrong = "一" if target != "一" else "二"
    seen = len(im.events(p.d))
    p.slow_keys(*unicode_keys(wrong))
    end_unicode_entry(p, seen, wrong)
    wait_until(lambda: text(p.answer()) == "", 2, f"the wrong {wrong} emptied from the answer box")
    check(lines(p.record()) == RESET_RECORD, f"a wrong answer was logged: {lines(p.record())!r}")
    check(p.falling() == target, f"the canvas shows {p.falling()!r}, not the same falling {target}")
    step(f"the wrong {wrong} was committed, then emptied at a frame; nothing logged")
    keys = unicode_keys(target)
    seen = len(im.events(p.d))
    p.slow_keys(*keys[:2])
    preedit = p.hold(seen, f"U+{ord(target):04X}")
    p.slow_keys(*keys[2:])
    end_unicode_entry(p, seen, target)
    p.counted(target)
    step(f"the entry of {target} held as {preedit!r} for a second of frames, then committed and counted")


def unicode_wrong_emptied_while_composing(p):
    """The next entry opens within the frame of the wrong commit, so the frame
    that empties the box meets a composition under way: it must go on."""
    target = p.new_game()
    wrong = "一" if target != "一" else "二"
    seen = len(im.events(p.d))
    keys = unicode_keys(wrong)
    p.slow_keys(*keys[:-1])
    p.game.key(keys[-1], *(["space"] if p.entry_ends_with_space else []), "ctrl+u", delay_ms=0)
    time.sleep(im.KEY_GAP)
    p.wait_commit(seen, wrong)
    wait_until(lambda: text(p.answer()) == "", 2, f"the wrong {wrong} emptied from the answer box")
    check(lines(p.record()) == RESET_RECORD, f"a wrong answer was logged: {lines(p.record())!r}")
    step(f"the wrong {wrong} was emptied while the next entry was open")
    seen = len(im.events(p.d))
    p.slow_keys(*format(ord(target), "04x"))
    end_unicode_entry(p, seen, target)
    p.counted(target)
    step(f"then {target} was answered through the entry opened before the emptying")


def pinyin_held_then_right(p, table):
    target = p.new_game()
    reading, choice = tonepy_keys(table, target)
    seen = len(im.events(p.d))
    p.slow_keys(*reading[:-1])
    preedit = p.hold(seen, "".join(reading))
    p.slow_keys(reading[-1], *choice)
    p.wait_commit(seen, target)
    p.counted(target)
    step(f"{target}: pinyin {''.join(reading)} held as {preedit!r} for a second of frames, "
         f"then candidate {' '.join(choice)}: committed and counted")


def pinyin_right_answers(p, table, count):
    target = p.new_game()
    for n in range(1, count + 1):
        reading, choice = tonepy_keys(table, target)
        seen = len(im.events(p.d))
        p.slow_keys(*reading, *choice)
        p.wait_commit(seen, target)
        wait_until(lambda: len(CORRECT_ENTRY.findall(lines(p.record()))) == n, 5,
                   f"the correct entry for {target}")
        check(CORRECT_ENTRY.findall(lines(p.record()))[-1][0] == target,
              f"the last correct entry is not {target}: {lines(p.record())!r}")
        step(f"{target}: pinyin {''.join(reading)}, candidate {' '.join(choice)}: counted")
        if n < count:
            # The next fall began with the answer.
            target = wait_until(lambda: (c := p.falling()) != target and c, 5, "the next falling character")


def main(game_path):
    for tool in ("ibus-daemon", "ibus"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is missing (scripts/setup test installs ibus)")
            return desktop.SKIP
    if not os.path.exists(TONEPY) or not os.path.exists("/usr/libexec/ibus-engine-m17n"):
        print("skipped: ibus-m17n or m17n-db is missing (scripts/setup test installs them)")
        return desktop.SKIP
    table = tonepy_table()
    with desktop.Desktop() as d:
        im.start_ibus(d, {UNICODE, PINYIN})
        im.use_engine(d, UNICODE)
        game = d.start_game(game_path, env={"QT_IM_MODULE": "ibus", **im.preedit_log()})
        game.focus()
        step("the game is up with IBus")
        p = ComposingPlayer(d, game)
        unicode_right_answer(p)
        unicode_wrong_then_held_right(p)
        unicode_wrong_emptied_while_composing(p)
        im.use_engine(d, PINYIN)
        pinyin_held_then_right(p, table)
        pinyin_right_answers(p, table, 3)
        game.quit_by_escape()
        step("Esc ended the game")
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:])
