"""A learner's game through a real input method on the native Wayland path
(QT_IM_MODULE unset: Qt talks text-input to the compositor, which hands the
keys to the input method), for the tests under GNOME Shell, KWin and sway.

    import native_learner
    native_learner.play(d, game, helper, next_page="Page_Down", step=step,
                        ready=lambda marked: ...)
    (ready(marked) returns once the input method takes the keys of a new
    game's answer box, marked being what mark(), if given, returned before
    the game started; starts are the ways to start the new games: "action",
    "click")

d is a desktop of tests/support/desktop.py whose candidates() gives the
candidate page the input method shows; helper prints a character's readings.
play() checks, in one game session:

- characters answered through pinyin and a candidate, each the first fall of
  a game of its own, the first after holding the composition open for 2 s:
  each counts, and the record shows it;
- a composition erased with BackSpace, then Enter: the character is skipped
  and nothing is committed;
- "ji" left open, End (the input method takes it), then a new game, by the
  start button's accessible action as a screen reader does, and by a click
  where the desktop has a pointer:
  "m" and "a" compose alone and the digit commits nothing of ji.
"""

import re
import subprocess
import time

import desktop
import input_method as im
from desktop import check, lines, press, text, wait_until
from player import Player
from record_text import ANSWERED, ANSWERED_START, RESET_RECORD, skip_of

ANSWERS = 2        # characters to answer through their candidates
MAX_FALLS = 10     # first falls tried for them, one game each
PAGES = 3          # candidate pages looked at for one reading
HOLD = 2.0         # seconds a composition stays open before its candidate is picked
# A game's first fall takes about 9 s (240 frames at 100 ms, less 1 ms every
# 100 ms); the next ones are over within a few seconds, as the speed climbs
# to a frame a millisecond. The learner gives a character up in time to have
# its answer counted within the first fall.
FIRST_FALL_BUDGET = 6.0


class Learner(Player):
    def __init__(self, d, game, helper, next_page, step, mark, ready):
        super().__init__(d, game)
        self.helper = helper
        self.next_page = next_page
        self.step = step
        self.mark = mark
        self.ready = ready
        self.start = game.control("start")

    def new_game(self, how):
        marked = self.mark()
        if how == "action":
            press(self.start())
        else:
            self.game.click_start()
        wait_until(lambda: lines(self.record()) == RESET_RECORD, 5, f"the reset text after the {how}")
        falling = wait_until(self.falling, 5, "a falling character")
        # A new game disables and enables the text input (on text-input-v3),
        # and the input method is focused out and in again some round trips
        # later: keys sent before would pass it by.
        self.ready(marked)
        return falling

    def preedit(self, seen, what):
        """Waits until the last event since `seen` is a non-empty pre-edit."""
        return wait_until(lambda: (evs := self.events()[seen:]) and evs[-1][0], 3,
                          f"the pre-edit of {what} (events: {self.events()[seen:]})")

    def page(self, before):
        """The candidate page once it differs from `before` and has stayed
        for 150 ms."""
        def settled():
            first = self.d.candidates()
            if not first or first == before:
                return None
            time.sleep(0.15)
            return first if self.d.candidates() == first else None
        try:
            return wait_until(settled, 2, "a candidate page")
        except desktop.Failure:
            return None

    def readings(self, character):
        out = subprocess.run([self.helper, character], capture_output=True, text=True, check=True,
                             timeout=10).stdout.split()
        # The game writes ü as u; libpinyin takes it as v.
        return [re.sub("^([ln])u(e?)$", r"\1v\2", r) if re.fullmatch("[ln]ue?", r) else r for r in out]

    def try_answer(self, target, hold, deadline):
        """How `target` was answered, or None where it was not within
        PAGES pages of its readings or the time ran out at `deadline`
        (time.monotonic())."""
        for reading in self.readings(target):
            if time.monotonic() > deadline:
                return None
            seen = len(self.events())
            self.slow_keys(*reading)
            shown = self.preedit(seen, reading)
            if hold:
                time.sleep(HOLD)
                evs = self.events()[seen:]
                check(evs[-1][0] == shown and not im.commits(evs),
                      f"the composition of {reading} changed during a {HOLD} s pause: {evs}")
                check(text(self.answer()) == "", f"the answer box holds {text(self.answer())!r} during the pause")
            page = self.page([])
            for number in range(1, PAGES + 1):
                if page is None:
                    break
                if target in page:
                    self.slow_keys(str((page.index(target) + 1) % 10))  # 0 picks the tenth
                    wait_until(lambda: im.commits(self.events()[seen:]), 3, f"the commit of {target}")
                    got = im.commits(self.events()[seen:])
                    check(got == [target], f"picking {target} on page {page} committed {got}")
                    return f"{reading}, page {number}, candidate {page.index(target) + 1}"
                if number < PAGES and time.monotonic() < deadline:
                    self.slow_keys(self.next_page)
                    page = self.page(page)
                else:
                    break
            self.slow_keys(*["BackSpace"] * (len(reading) + 1))
            wait_until(lambda: self.events()[-1][0] == "", 3, f"the pre-edit of {reading} erased")
        return None

    def nothing_committed(self, seen, what):
        time.sleep(1)
        evs = self.events()[seen:]
        check(not im.commits(evs), f"{what} committed {im.commits(evs)}; events: {evs}")
        check(text(self.answer()) == "", f"the answer box holds {text(self.answer())!r} after {what}")


def answers_count(p):
    right = 0
    for _ in range(MAX_FALLS):
        target = p.new_game("action")
        how = p.try_answer(target, hold=right == 0, deadline=time.monotonic() + FIRST_FALL_BUDGET)
        if how is None:
            # Skipped, the record shows more than a new game's text: the
            # next new game is seen when the record is reset again.
            p.slow_keys("Return")
            wait_until(lambda: skip_of(target) in lines(p.record()), 5, f"the skip of {target}")
            p.step(f"{target}: not within {PAGES} pages of its readings in {FIRST_FALL_BUDGET:.0f} s; "
                   "skipped, and a new game")
            continue
        right += 1
        wait_until(lambda: lines(p.record()).count(ANSWERED) == 1, 5, f"the record to count {target}")
        check(ANSWERED_START.findall(lines(p.record()))[-1] == target,
              f"the record's answer is not {target}: {lines(p.record())!r}")
        p.step(f"{target}: {how}" + (f", after a {HOLD} s pause" if right == 1 else "") + ": counted")
        if right == ANSWERS:
            return
    raise desktop.Failure(f"{right} of {ANSWERS} characters answered in the first falls of {MAX_FALLS} games")


def erased_then_enter(p):
    target = p.new_game("action")
    seen = len(p.events())
    p.slow_keys("j", "i")
    shown = p.preedit(seen, "ji")
    p.slow_keys("BackSpace", "BackSpace")
    wait_until(lambda: p.events()[-1][0] == "", 3, f"the pre-edit of ji erased (events: {p.events()[seen:]})")
    p.slow_keys("Return")
    wait_until(lambda: skip_of(target) in lines(p.record()), 5, f"the skip of {target}")
    p.nothing_committed(seen, "Enter after the erased ji")
    check(not ANSWERED_START.search(lines(p.record())), f"an answer was counted: {lines(p.record())!r}")
    p.step(f"ji (pre-edit {shown}) erased, Enter skipped {target}; nothing committed")


def new_game_without_old_composition(p, how):
    p.new_game("action")
    seen = len(p.events())
    p.slow_keys("j", "i")
    shown = p.preedit(seen, "ji")
    p.slow_keys("End")
    time.sleep(0.3)
    check(p.events()[-1][0] != "", f"End closed the composition of ji: {p.events()[seen:]}")
    seen = len(p.events())
    target = p.new_game(how)
    time.sleep(0.5)
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} in the new game")
    typed = []
    for key in ("m", "a"):
        before = len(p.events())
        p.slow_keys(key)
        typed.append(p.preedit(before, key))
    evs = p.events()[seen:]
    # A pre-edit shows the letters (fcitx5) or candidates (libpinyin), never
    # more characters than keys typed, unless the old composition is in it:
    # "ji m" or 寂寞 after "m".
    check(all(len(re.sub("[ ']", "", shown_now)) <= n for n, shown_now in enumerate(typed, 1)),
          f"after a new game by {how}, m and a composed {typed}: the old composition of ji ({shown}) "
          f"carried over; events: {evs}")
    before = len(p.events())
    p.slow_keys("1")
    wait_until(lambda: im.commits(p.events()[before:]), 3, "the commit of the digit")
    got = im.commits(p.events()[before:])
    check(len(got) == 1 and len(got[0]) == 1, f"the digit committed {got}, not one character of ma alone")
    check(not ANSWERED_START.search(lines(p.record())) or got == [target],
          f"an answer was counted: {lines(p.record())!r}")
    p.step(f"ji (pre-edit {shown}) left open, End, new game by {how}: m, a composed {typed}, "
         f"the digit committed {got}")
    p.slow_keys("Return")


def play(d, game, helper, next_page, step, ready, mark=lambda: None, starts=("action", "click")):
    """mark() is taken before each new game, and ready(marked) returns once
    the input method takes the keys of its answer box; starts are the ways a
    new game is started after "ji" was left open ("action", "click")."""
    p = Learner(d, game, helper, next_page, step, mark, ready)
    answers_count(p)
    erased_then_enter(p)
    for how in starts:
        new_game_without_old_composition(p, how)
