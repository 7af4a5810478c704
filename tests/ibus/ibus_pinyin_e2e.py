"""The real typing-game with IBus and libpinyin: what a composition leaves behind.

Usage: /usr/bin/python3 ibus_pinyin_e2e.py GAME [enter|end|new_game ...]
(all three in this order when none is named)

A real ibus-daemon with the libpinyin engine runs in the test's private
session bus and X server; Qt's own IBus input context serves the game. The
pre-edit of the answer box and what is committed into it come from the game's
log of input method events; the record, the canvas and the box are read
through the accessibility bus.

- A composition erased with BackSpace leaves its last candidate in Qt's IBus
  context. Enter that skips and End that stops must not commit it into the box.
- A composition still open when a character reaches the bottom is committed
  into the box by the focus change of the click on 开始游戏. The new game
  starts with an empty box and the input method holds nothing from before.
"""

import glob
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
from desktop import check, lines, text, wait_until  # noqa: E402
from player import Player  # noqa: E402
from record_text import ANSWERED_START, skip_of  # noqa: E402

ENGINE = "libpinyin"
STARTED = time.monotonic()


def step(message):
    print(f"ibus libpinyin: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


class ErasingPlayer(Player):
    def composing(self, seen, what):
        """Waits until the last event since `seen` is a non-empty pre-edit."""
        return wait_until(lambda: (evs := self.events()[seen:]) and evs[-1][0] != "" and evs[-1][0], 3,
                          f"the pre-edit of {what} (events: {self.events()[seen:]})")

    def erase(self, seen, reading):
        """Types `reading`, then erases it with BackSpace; gives the candidate
        that the pre-edit showed."""
        self.slow_keys(*reading)
        candidate = self.composing(seen, reading)
        self.slow_keys(*["BackSpace"] * len(reading))
        wait_until(lambda: self.events()[-1][0] == "", 3,
                   f"the pre-edit of {reading} erased (events: {self.events()[seen:]})")
        time.sleep(0.3)
        check(self.events()[-1][0] == "", f"the pre-edit came back: {self.events()[seen:]}")
        return candidate

    def nothing_committed(self, seen, what):
        # Qt's own commit is synchronous; a second covers many frames.
        time.sleep(1)
        evs = self.events()[seen:]
        check(not im.commits(evs), f"{what} committed {im.commits(evs)} into the answer box; events: {evs}")
        check(text(self.answer()) == "", f"the answer box holds {text(self.answer())!r} after {what}")


def erased_then_enter(p):
    target = p.new_game()
    seen = len(p.events())
    candidate = p.erase(seen, "ji")
    p.game.key("Return")
    first = wait_until(lambda: (f := lines(p.record()).split("\n")[0]).endswith("跳过【1】个字") and f, 5,
                       "the skip in the record's first line")
    check(skip_of(target) in lines(p.record()), f"no skip entry for {target}: {lines(p.record())!r}")
    p.nothing_committed(seen, "Enter after the erased ji")
    check(not ANSWERED_START.search(lines(p.record())), f"an answer was counted: {lines(p.record())!r}")
    check(p.falling() is not None, "no character falls after the skip")
    step(f"ji (pre-edit {candidate}) erased, Enter skipped {target} ({first}); nothing committed")


def erased_then_end(p):
    p.new_game()
    seen = len(p.events())
    candidate = p.erase(seen, "ji")
    p.game.key("End")
    wait_until(p.summary_shown, 5, "the summary after End")
    p.nothing_committed(seen, "End after the erased ji")
    step(f"ji (pre-edit {candidate}) erased, End stopped the game; nothing committed")


def open_composition_then_new_game(p):
    p.new_game()
    seen = len(p.events())
    p.slow_keys(*"shi")
    candidate = p.composing(seen, "shi")
    # The speed reaches 1 ms a frame after about ten seconds.
    wait_until(p.summary_shown, 30, "the character at the bottom")
    check(p.events()[-1][0] != "", f"the composition of shi ended with the game: {p.events()[seen:]}")
    step(f"the game ended at the bottom with shi (pre-edit {candidate}) open")
    seen = len(p.events())
    target = p.new_game()
    time.sleep(0.5)
    evs = p.events()[seen:]
    check(text(p.answer()) == "", f"the answer box holds {text(p.answer())!r} in the new game; events: {evs}")
    check(not evs or evs[-1][0] == "", f"the new game began with the pre-edit {evs[-1][0]!r}; events: {evs}")
    check(not ANSWERED_START.search(lines(p.record())), f"an answer was counted: {lines(p.record())!r}")
    check(p.falling() == target, f"the first character {target} no longer falls")
    step(f"the new game began with an empty box and no pre-edit (events at the click: {evs})")
    seen = len(p.events())
    p.slow_keys("a")
    wait_until(lambda: (evs := p.events()[seen:]) and evs[-1][0] != "", 3,
               f"the pre-edit of a (events: {p.events()[seen:]})")
    preedit = p.events()[-1][0]
    check(len(preedit) == 1, f"the first key of the new game gave the pre-edit {preedit!r}: "
          "the old composition carried over")
    p.slow_keys("BackSpace", "BackSpace")
    step(f"the first key of the new game composed {preedit!r} alone")


def main(game_path, *scenarios):
    for tool in ("ibus-daemon", "ibus"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is missing (scripts/setup test installs ibus)")
            return desktop.SKIP
    if not glob.glob("/usr/share/ibus/component/libpinyin.xml"):
        print("skipped: ibus-libpinyin is missing (scripts/setup test installs it)")
        return desktop.SKIP
    with desktop.Desktop() as d:
        im.start_ibus(d, {ENGINE})
        im.use_engine(d, ENGINE)
        game = d.start_game(game_path, env={"QT_IM_MODULE": "ibus", **im.preedit_log()})
        game.focus()
        step("the game is up with IBus and libpinyin")
        p = ErasingPlayer(d, game)
        for scenario in scenarios or ("enter", "end", "new_game"):
            {"enter": erased_then_enter, "end": erased_then_end,
             "new_game": open_composition_then_new_game}[scenario](p)
        game.quit_by_escape()
        step("Esc ended the game")
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:])
