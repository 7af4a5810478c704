"""A learner's game: pinyin typed into fcitx5 at a human pace, the character
picked by its number on the candidate page.

Usage: /usr/bin/python3 pinyin_e2e.py GAME CHAR_READINGS

CHAR_READINGS prints a character's readings from the game's pinyin table.
The candidate pages come from fcitx5 over the session bus (a stand-in panel,
input_method.py). A key goes every 150 ms, longer than a frame, so each
composition meets many frames; after every key the pre-edit must hold all
the letters typed so far. A character not within the first pages of its
readings is skipped with Enter, as a learner would. At the end the record
box is compared whole with what this game must have logged.
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
from desktop import check, lines, text, wait_until  # noqa: E402
from player import Player  # noqa: E402
from record_text import ANSWERED, RULE, SKIPPED, correct_entry_head, record_head, skip_entry  # noqa: E402

ANSWERS = 5          # characters to answer through their candidates
MAX_FALLS = 16       # falls tried for them, skips included
PAGES = 3            # candidate pages looked at for one reading
SEARCH_SECONDS = 3.5  # a fall lasts about 7 s at top speed
STARTED = time.monotonic()


def step(message):
    print(f"pinyin: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def readings(helper, character):
    return subprocess.run([helper, character], capture_output=True, text=True, check=True,
                          timeout=10).stdout.split()


def letters_of(preedit):
    return preedit.replace(" ", "").replace("'", "")


class Learner(Player):
    def __init__(self, d, game, panel, helper):
        super().__init__(d, game)
        self.panel = panel
        self.helper = helper
        self.entries = []    # (character, "right" or pinyin of a skip)

    def key(self, name):
        self.game.key(name)
        time.sleep(im.KEY_GAP)

    def type_reading(self, form):
        """Types the letters; after each one the pre-edit holds every letter
        so far and nothing was committed. Gives the first candidate page."""
        seen = len(im.events(self.d))
        serial = self.panel.serial()
        for n, letter in enumerate(form, 1):
            self.key(letter)
            wait_until(lambda: (e := im.events(self.d)[seen:]) and letters_of(e[-1][0]) == form[:n], 2,
                       f"the pre-edit {form[:n]!r} after its key (events: {im.events(self.d)[seen:]})")
            evs = im.events(self.d)[seen:]
            check(not im.commits(evs), f"typing {form[:n]!r} committed {im.commits(evs)}; events: {evs}")
        page = self.panel.page_after(serial)
        check(page, f"no candidate page for {form!r}")
        return page, seen

    def abandon(self, form, seen):
        for _ in form:
            self.key("BackSpace")
        wait_until(lambda: im.events(self.d)[seen:][-1][0] == "", 2, f"the pre-edit of {form!r} emptied")
        evs = im.events(self.d)[seen:]
        check(not im.commits(evs), f"abandoning {form!r} committed {im.commits(evs)}")

    def pick(self, target, form, page, seen):
        """Pages on with = until the target shows; picks it by its number."""
        for number in range(1, PAGES + 1):
            if target in page:
                choice = page.index(target) + 1
                self.key(str(choice))
                wait_until(lambda: im.commits(im.events(self.d)[seen:]), 3, f"the commit of {target}")
                got = im.commits(im.events(self.d)[seen:])
                check(got == [target], f"picking {choice} on page {number} of {form!r} committed {got}, "
                      f"not [{target!r}]; the page was {page}")
                return f"{form}, page {number}, candidate {choice}"
            if number == PAGES:
                break
            serial = self.panel.serial()
            self.key("equal")
            following = self.panel.page_after(serial, timeout=1.5)
            if following is None or following == page:
                break
            page = following
        return None

    def answer_or_skip(self, target, fall_began):
        for reading in readings(self.helper, target):
            for form in im.typed_forms(reading):
                if time.monotonic() - fall_began > SEARCH_SECONDS:
                    break
                page, seen = self.type_reading(form)
                how = self.pick(target, form, page, seen)
                if how:
                    n = sum(1 for _, kind in self.entries if kind == "right") + 1
                    wait_until(lambda: lines(self.record()).count(ANSWERED) == n, 5,
                               f"the record to count {target} right")
                    self.entries.append((target, "right"))
                    step(f"{target}: {how}: counted")
                    return
                self.abandon(form, seen)
        check(self.falling() == target, f"{target} stopped falling while its candidates were looked for")
        self.key("Return")
        pinyin = readings(self.helper, target)[0]
        wait_until(lambda: lines(self.record()).count(SKIPPED) == len(
            [1 for _, kind in self.entries if kind != "right"]) + 1, 5, f"the skip of {target}")
        self.entries.append((target, pinyin))
        step(f"{target}: not within {PAGES} pages of {readings(self.helper, target)}; skipped with Enter")

    def expected_record(self):
        right = sum(1 for _, kind in self.entries if kind == "right")
        skipped = len(self.entries) - right
        parts = [re.escape(record_head(right, skipped))]
        for character, kind in self.entries:
            if kind == "right":
                parts.append(re.escape(correct_entry_head(character)) + "[0-9]+(?:\\.[0-9]{1,3})?"
                             + re.escape("\n" + RULE))
            else:
                parts.append(re.escape(skip_entry(character, kind)))
        return "".join(parts)


def main(game_path, helper):
    if shutil.which("fcitx5") is None:
        print("skipped: fcitx5 is missing (scripts/setup test installs it)")
        return desktop.SKIP
    with desktop.Desktop() as d:
        im_env = im.start_fcitx5(d)
        panel = im.start_candidate_panel(d)
        game = d.start_game(game_path, env={**im_env, **im.preedit_log()})
        game.focus()
        step("the game is up with fcitx5 pinyin")
        learner = Learner(d, game, panel, helper)
        game.click_start()
        for _ in range(MAX_FALLS):
            # An answer or a skip begins the next fall before the record box
            # shows its entry, so the canvas already shows the new character.
            target = wait_until(learner.falling, 5, "the next falling character")
            learner.answer_or_skip(target, time.monotonic())
            if sum(1 for _, kind in learner.entries if kind == "right") == ANSWERS:
                break
        right = sum(1 for _, kind in learner.entries if kind == "right")
        check(right == ANSWERS, f"{right} of {len(learner.entries)} characters answered: {learner.entries}")
        record = lines(learner.record())
        check(re.fullmatch(learner.expected_record(), record),
              f"the record box differs from this game's entries {learner.entries}:\n{record}")
        step(f"the record holds exactly the {len(learner.entries)} entries of this game")
        game.quit_by_escape()
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:])
