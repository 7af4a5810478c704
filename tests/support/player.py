"""A learner at the real game, for the input method tests: keys one at a
time with gaps longer than a frame, the canvas, the record and the answer box
read through the accessibility bus, the answer box's input method events from
the game's log (input_method.events).

    p = Player(d, game)
    target = p.new_game()          # clicks Start; the first falling character
    seen = len(p.events())
    p.slow_keys("ctrl+u", "4", "e", "2", "d")
    p.wait_commit(seen, target)
    p.counted(target)              # the right answer's entry and counts
"""

import time

import input_method as im
from desktop import check, description, lines, text, wait_until
from record_text import CORRECT_ENTRY, RESET_RECORD, SUMMARY_START, first_line


class Player:
    def __init__(self, d, game, key_gap=im.KEY_GAP):
        self.d = d
        self.game = game
        self.key_gap = key_gap
        self.canvas = game.control("canvas")
        self.record = game.control("record")
        self.answer = game.control("answer")

    def events(self):
        """Every (pre-edit, commit) of the answer box so far."""
        return im.events(self.d)

    def slow_keys(self, *names):
        for name in names:
            self.game.key(name)
            time.sleep(self.key_gap)

    def falling(self):
        """The falling character, or None."""
        shown = description(self.canvas())
        return shown if len(shown) == 1 else None

    def summary_shown(self):
        return description(self.canvas()).startswith(SUMMARY_START)

    def new_game(self):
        """Starts a game; gives the first falling character."""
        self.game.click_start()
        wait_until(lambda: lines(self.record()) == RESET_RECORD, 5, "the reset text in the record box")
        return wait_until(self.falling, 5, "a falling character")

    def wait_commit(self, seen, character):
        """Waits for the commit of `character` among the events after the first `seen`."""
        return wait_until(lambda: character in im.commits(self.events()[seen:]), 5,
                          f"the commit of {character} (input method events: {self.events()[seen:]})")

    def counted(self, target):
        """The game's first right answer, `target`, is in the record, and the
        answer box is emptied."""
        entry = wait_until(lambda: CORRECT_ENTRY.search(lines(self.record())), 5,
                           f"the correct entry for {target}")
        check(entry.group(1) == target, f"correct entry for {entry.group(1)!r}, typed {target!r}")
        first = lines(self.record()).split("\n")[0]
        check(first == first_line(1, 0), f"first line after the answer: {first!r}")
        wait_until(lambda: text(self.answer()) == "", 5, "the answer box emptied after the answer")
