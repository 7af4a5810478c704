"""The Windows game played through a real input method under Wine: fcitx5's
pinyin, through its XIM frontend and Wine's X11 driver, into IMM32 and the
game's answer box.

Usage: python3 wine_input_method.py --game typing-game.exe --glyph-sheet glyph_sheet.exe
                                    --dll-path DIR[:DIR...] --work WORK_DIR

On an Xvfb of its own (no window manager), a session bus and a fresh Wine
prefix in WORK_DIR, fcitx5 runs with pinyin on from the first key and
serves X programs through XIM. The game runs from the build (DIR...: Qt's
DLLs and the compiler's runtime). A learner plays one game: the falling
character is told by its pixels (glyph_sheet.exe draws every character the
game drops with the game's own font and layout, and carries the readings of
the game's own pinyin table), its pinyin is typed with xdotool one key at a
time, and the character is picked by its number on fcitx5's candidate page,
paging with = where needed. fcitx5's pages are read from the session bus by
a stand-in for a desktop's panel (tests/support/input_method.py), and its
pre-edit, which it draws itself, from the signals it sends that panel: each
key must reach it. A character not within the first pages of its readings
is skipped with Enter, as a learner would. A pick must answer the
character: the canvas shows the next one. Once two characters were
answered, End ends the game: the summary (read through UI Automation) must
count them, and the record box must show exactly this game's lines pixel
for pixel as the window's font draws them, the counts, the answers with
times that fit what the test saw (read by matching every time that fits)
and the skips, the times adding up to the summary's. Esc must then end
the game with code 0.

Screenshots and logs stay in WORK_DIR; the prefix is removed after a run
that passed. Exits 77 only when Wine or Xvfb is missing.
"""

import argparse
import math
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from desktop import START_BUTTON, WINDOW_TITLE, wait_until  # noqa: E402
from failure import Failure, check  # noqa: E402
import input_method as im  # noqa: E402
from record_text import RULE, correct_entry_head, record_head, skip_entry  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402
from wine_game import (Helper, check_record_drawn, draw_characters, new_fall, quit_by_escape,  # noqa: E402
                       read_summary, run_test, start_game, wait_fall)

ANSWERS = 2          # characters to answer through the input method
# Falls tried for them, skips included: the record box shows three entries
# whole, and the wheel does not scroll it under Wine.
MAX_FALLS = 3
PAGES = 20           # candidate pages looked at for one typed reading
# A fall takes some 7 s to reach the bottom once the game is at its top
# speed (10 s after the start), far longer before; the search for a
# character's candidates stops after this long, to leave the pick or the skip
# time to reach the game while the character still falls.
SEARCH_SECONDS = 5
# The game's clock moves in steps of 1/64 s under Windows, read in whole
# milliseconds, so a time it logs may be a step and a millisecond off what
# the test saw.
CLOCK_SLACK = 1 / 64 + 0.001
# What the test's own tools need besides Wine and Xvfb.
TOOLS = ("fcitx5", "dbus-daemon", "dbus-send", "dbus-monitor")
SCREENSHOTS = ("failure", "failure-canvas", "record")
# An answer's time line begins so.
TIME_PREFIX = correct_entry_head("字").split("\n")[-1]
STARTED = time.monotonic()


def step(message):
    print(f"input method: {time.monotonic() - STARTED:5.1f} s: {message}", flush=True)


# fcitx5

def write_xim_style(d):
    """fcitx5's XIM frontend draws the pre-edit itself (over the spot)
    instead of handing it to the program (on the spot). Wine's X11 driver
    turns an on-the-spot pre-edit into IMM32 compositions, and on a pick it
    queues the end of the composition before its result: Qt's Windows
    input context ends the composition it has open by cancelling it, and the
    picked character never reaches the box (about one pick in four). Over
    the spot, Wine's X11 driver gets the picked character alone and passes it
    on as the result of a composition that was never opened, which reaches
    the box as a typed character."""
    folder = os.path.join(d.env["XDG_CONFIG_HOME"], "fcitx5", "conf")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "xim.conf"), "w", encoding="utf-8") as f:
        f.write("UseOnTheSpot=False\n")


def xim_context_focused(d):
    """Whether fcitx5 has an input context of its XIM frontend focused, as
    its debug report says."""
    report = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                             "org.fcitx.Fcitx.Controller1.DebugInfo"], capture_output=True, text=True, timeout=10,
                            env=d.env).stdout
    return re.search(r"frontend:xim \S* focus:1", report) is not None


class Preedit:
    """fcitx5's pre-edit, which it draws itself over the spot: it hands it to
    the panel with the signals UpdatePreeditText and ShowPreedit, which
    dbus-monitor logs."""

    MEMBERS = ("UpdatePreeditText", "ShowPreedit")

    def __init__(self, d):
        self.d = d
        rules = [f"type='signal',interface='org.kde.kimpanel.inputmethod',member='{member}'"
                 for member in self.MEMBERS]
        self.process = d.spawn(["dbus-monitor", "--session", *rules], name="preedit")
        # It logs the name the bus gave it once it listens.
        wait_until(lambda: self.process.poll() is not None or "NameAcquired" in d.log("preedit"), 10,
                   "dbus-monitor listening")
        check(self.process.poll() is None, f"dbus-monitor ended: {d.log('preedit')}")

    def text(self):
        """The pre-edit shown now ("" when none), as its last signals say."""
        text, shown = "", False
        for block in re.split(r"\n(?=signal )", self.d.log("preedit")):
            member = re.search(r"member=(\w+)", block)
            if not member or member.group(1) not in self.MEMBERS:
                continue
            argument = re.search(r'^\s+(?:string "(.*)"|boolean (\w+))$', block, re.M)
            if argument is None:
                continue
            if member.group(1) == "UpdatePreeditText":
                text = argument.group(1) or ""
            else:
                shown = argument.group(2) == "true"
        return text if shown else ""

    def letters(self):
        """The pre-edit's letters, without the marks between syllables."""
        return re.sub("[ ']", "", self.text())


def candidate_key(index):
    """The key that picks the candidate at this place of a page."""
    return str((index + 1) % 10)


# The learner

class Entry:
    """A fall the learner answered or skipped, and what the test saw of it."""

    def __init__(self, fall, answered, pinyin=None, picked_at=None, began_after=None, next_fall=None, how=""):
        self.fall = fall                # the Fall as first seen
        self.answered = answered
        self.pinyin = pinyin            # a skip's everyday reading
        self.picked_at = picked_at      # when the key that picked it went
        self.began_after = began_after  # when the action that began its fall went
        self.next_fall = next_fall      # the fall that followed, as first seen
        self.how = how

    @property
    def text(self):
        return self.fall.text


class Learner:
    def __init__(self, d, window, sheet, panel, preedit):
        self.d = d
        self.window = window
        self.sheet = sheet
        self.panel = panel
        self.preedit = preedit
        self.entries = []

    def key(self, name):
        self.d.xdotool("key", name)
        # Longer than a frame, so that every key meets the game's loop.
        time.sleep(im.KEY_GAP)

    def still_falling(self, fall):
        """The fall seen again, lower or where it was: the game goes on."""
        return wait_fall(self.window, self.sheet, 2, f"{fall.text} still falling",
                         lambda seen: seen.drawing is fall.drawing and seen.x == fall.x and seen.y >= fall.y)

    def type_reading(self, form):
        """Types the letters one key at a time, each of which must reach
        fcitx5's pre-edit; the candidate page fcitx5 shows after the last."""
        for typed in range(1, len(form) + 1):
            serial = self.panel.serial()
            self.key(form[typed - 1])
            try:
                wait_until(lambda: self.preedit.letters() == form[:typed], 3,
                           f"fcitx5's pre-edit {form[:typed]!r} after the key {form[typed - 1]}")
            except Failure as failure:
                raise Failure(f"{failure}; it is {self.preedit.text()!r} (fcitx5's XIM input context focused: "
                              f"{xim_context_focused(self.d)})") from None
        page = self.panel.page_after(serial)
        check(page, f"fcitx5 showed no candidate page for {form!r}")
        return page

    def find(self, target, page, deadline):
        """Pages on with = until the target shows; (its key, the page's
        number) or None."""
        for number in range(1, PAGES + 1):
            if target in page:
                return candidate_key(page.index(target)), number
            if number == PAGES or time.monotonic() > deadline:
                break
            serial = self.panel.serial()
            self.key("equal")
            following = self.panel.page_after(serial, timeout=1.5)
            if following is None or following == page:
                break
            page = following
        return None

    def abandon(self, form):
        """Erases the letters typed: fcitx5's pre-edit and candidates go."""
        for _ in form:
            self.key("BackSpace")
        wait_until(lambda: self.preedit.text() == "" and self.panel.read()["page"] == [], 3,
                   f"fcitx5's pre-edit and candidates for {form!r} taken away")

    def play(self, fall, began_after):
        """Answers the falling character through its candidates, or skips
        it with Enter; the fall that follows."""
        target = fall.text
        deadline = fall.seen + SEARCH_SECONDS
        for reading in fall.drawing.readings:
            for form in im.typed_forms(reading):
                if time.monotonic() > deadline:
                    break
                page = self.type_reading(form)
                found = self.find(target, page, deadline)
                if found is None:
                    self.abandon(form)
                    continue
                key, number = found
                seen = self.still_falling(fall)
                picked_at = time.monotonic()
                self.key(key)
                following = wait_fall(self.window, self.sheet, 4,
                                      f"a new character after {key} picked {target} on page {number} of {form!r}",
                                      new_fall(seen))
                how = f"{form}, page {number}, key {key}"
                self.entries.append(Entry(fall, True, picked_at=picked_at, began_after=began_after,
                                          next_fall=following, how=how))
                step(f"{target}: typed {how}: answered; the next character is {following.describe()}")
                return following, picked_at
        seen = self.still_falling(fall)
        skipped_at = time.monotonic()
        self.d.xdotool("key", "Return")
        following = wait_fall(self.window, self.sheet, 4, f"a new character after Enter skipped {target}",
                              new_fall(seen))
        pinyin = fall.drawing.readings[0] if fall.drawing.readings else ""
        self.entries.append(Entry(fall, False, pinyin=pinyin, next_fall=following))
        step(f"{target}: not within {PAGES} pages of {' '.join(fall.drawing.readings) or 'no reading'} in "
             f"{SEARCH_SECONDS} s; skipped with Enter")
        return following, skipped_at

    def answered(self):
        return [entry for entry in self.entries if entry.answered]

    def skipped(self):
        return [entry for entry in self.entries if not entry.answered]

    def expected_record(self):
        """The lines of the record this game must have logged; an answer's
        time line as the list of the times that fit what the test saw: its
        fall began after the key that ended the last one and before it was
        seen; it was answered after its pick and before the next fall was
        seen."""
        lines = record_head(len(self.answered()), len(self.skipped())).split("\n")
        for entry in self.entries:
            if not entry.answered:
                lines += skip_entry(entry.text, entry.pinyin).split("\n")[1:]
                continue
            *head, time_prefix = correct_entry_head(entry.text).split("\n")[1:]
            least = math.ceil((entry.picked_at - entry.fall.seen - CLOCK_SLACK) * 1000)
            most = math.floor((entry.next_fall.seen - entry.began_after + CLOCK_SLACK) * 1000)
            lines += head + [[time_prefix + seconds_text(ms) for ms in range(max(least, 0), most + 1)], RULE]
        return lines


def seconds_text(ms):
    """Milliseconds as the game writes seconds: up to three decimals, no
    trailing zeros (2, 1.5, 1.047)."""
    return format(ms / 1000, ".13g")


def play_game(d, helper, sheet, window, panel):
    window.focus()
    wait_until(lambda: xim_context_focused(d), 10, "fcitx5 to have the game's XIM input context focused")
    step("fcitx5 has the game's XIM input context focused")
    learner = Learner(d, window, sheet, panel, Preedit(d))
    started = time.monotonic()
    window.click(*START_BUTTON)
    fall = wait_fall(window, sheet, 5, "a character falling after 开始游戏 was clicked")
    step(f"开始游戏 started a game: {fall.describe()}")
    began_after = started
    while len(learner.answered()) < ANSWERS:
        check(len(learner.entries) < MAX_FALLS,
              f"{len(learner.answered())} of {len(learner.entries)} characters answered: "
              f"{[(entry.text, entry.how or 'skipped') for entry in learner.entries]}")
        fall, began_after = learner.play(fall, began_after)

    learner.still_falling(fall)
    d.xdotool("key", "End")
    summary = read_summary(helper)
    right, skipped = len(learner.answered()), len(learner.skipped())
    check((summary.group(1), summary.group(2)) == (str(right), str(skipped)),
          f"after {right} answers and {skipped} skips the canvas describes the summary {summary.group(0)!r}")
    step("End ended the game; the canvas describes the summary (read through UI Automation): "
         + summary.group(0).replace("\n", " / "))

    expected = learner.expected_record()
    shown = check_record_drawn(window, helper, expected)
    times = [line[len(TIME_PREFIX):] for line, wanted in zip(shown, expected) if isinstance(wanted, list)]
    check(len(times) == right, f"the record shows {len(times)} answer times, not {right}")
    total = sum(round(float(seconds) * 1000) for seconds in times)
    check(summary.group(3) == seconds_text(total),
          f"the summary's total time {summary.group(3)} s is not the sum of the record's {' + '.join(times)} s")
    step(f"the record box shows the game pixel for pixel: first line {shown[0]}, "
         + ", ".join(f"{entry.text} answered in {seconds} s" for entry, seconds in zip(learner.answered(), times))
         + "".join(f", {entry.text} skipped ({entry.pinyin})" for entry in learner.skipped())
         + f"; the times add up to the summary's {summary.group(3)} s")


def run(args):
    # An earlier run's screenshots would be taken for this run's.
    for name in SCREENSHOTS:
        path = os.path.join(args.work, name + ".png")
        if os.path.exists(path):
            os.remove(path)
    with WineDesktop(args.work) as d:
        d.start_session_bus()
        write_xim_style(d)
        d.env["XMODIFIERS"] = im.start_fcitx5(d)["XMODIFIERS"]
        panel = im.start_candidate_panel(d)
        step(f"Xvfb on {d.display}; fcitx5 with pinyin on, its XIM frontend over the spot, its candidate pages "
             f"on the session bus")
        d.create_prefix()
        # Without a window manager the X focus comes and goes as the tools
        # set it: with WM_TAKE_FOCUS, Wine's X11 driver would wait for a
        # window manager's message to take a focus given back.
        d.reg_set(r"HKCU\Software\Wine\X11 Driver", "UseTakeFocus", "N")
        _, version = d.wine(["--version"], timeout=30)
        step(f"fresh Wine prefix in {d.prefix} ({version.strip().splitlines()[-1] if version.strip() else 'Wine'})")
        helper = Helper(d, args.glyph_sheet)
        helper.use(args.dll_path.split(":"))
        sheet = draw_characters(helper)
        step(f"the helper drew the game's {len(sheet.drawings)} characters in {sheet.font}")

        game, window = start_game(d, [os.path.abspath(args.game)], env={
            "WINEPATH": ";".join(WineDesktop.windows_path(folder) for folder in args.dll_path.split(":"))})
        # A window manager marks a window it has mapped with WM_STATE; Wine's
        # X11 driver takes the X focus for the Windows focus only then.
        d.set_wm_state(window.wid)
        step(f"the game started: window {window.wid} captioned {WINDOW_TITLE}")
        try:
            play_game(d, helper, sheet, window, panel)
            quit_by_escape(d, window, game)
            step("Esc ended the game with exit code 0")
        except Failure as failure:
            shot = d.save_screen("failure")
            raise Failure(f"{failure}\n(screen in {shot}; the game's output: {d.log('game')[-2000:]!r}; "
                          f"fcitx5's: {d.log('fcitx5')[-1500:]!r})") from None
        d.wait_wine_idle()
        d.remove_prefix()
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", required=True, help="the game's executable in the build")
    parser.add_argument("--glyph-sheet", required=True, help="glyph_sheet.exe of the same build")
    parser.add_argument("--dll-path", required=True, help="the folders of Qt's and the compiler's DLLs, a:b:c")
    parser.add_argument("--work", required=True, help="a folder for the prefix, screenshots and logs")
    args = parser.parse_args(argv)
    return run_test(run, args, (args.game, args.glyph_sheet), TOOLS)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
