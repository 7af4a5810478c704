"""Orca, the screen reader of the GNOME desktop, reads a short game of the real
typing-game: what it would have spoken is written to a file.

Usage: /usr/bin/python3 orca_e2e.py GAME CHAR_READINGS

The game: two falling characters, the first skipped with Enter, the second
answered, then End. Orca is to speak each character once as it starts to fall,
the skip with the pinyin the record logged, a brief confirmation of the answer
and the summary.

Orca speaks through a speech-dispatcher of the test's own, whose only output
module appends each utterance to a file instead of making sound; the sound
device is ALSA's null device. Orca's debug log is kept for a failure's report.
Orca speaks the changes of the object that holds the keyboard focus, the answer
box during a game.

A listener of the test's own logs the events that carried the news
(news_events.py). On a Qt of 6.8 or later, as the game reports it on the bus,
the falling character, the skip's pinyin and the summary must have come as
announcements from the answer box, which Orca handled, and the box's
description must not have changed; before 6.8, as description changes of the
box that carry their text.
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import news_events  # noqa: E402
from desktop import Failure, check, description, lines, wait_until  # noqa: E402
from record_text import ANSWERED_START as CORRECT_ENTRY  # noqa: E402
from record_text import SKIP_ENTRY, SUMMARY_START  # noqa: E402

ORCA = "/usr/bin/orca"
LAUNCH = "--launch-orca"

# Each utterance on a line of its own: seconds since the epoch, a tab, the
# text with its line ends as spaces.
SINK_SCRIPT = """#!/bin/sh
printf '%s\\t%s\\n' "$(date +%s.%N)" "$(printf %s "$1" | tr '\\r\\n' '  ')" >> "$0.txt"
"""

SINK_MODULE = """GenericExecuteSynth "{script} \\'$DATA\\'"
GenericCmdDependency "sh"
AddVoice "zh" "MALE1" "x"
AddVoice "en" "MALE1" "x"
GenericLanguage "zh" "zh" "utf-8"
GenericLanguage "en" "en" "utf-8"
GenericDefaultCharset "utf-8"
"""


def step(message):
    print("orca: " + message, flush=True)


def launch_orca(debug_file):
    """Runs Orca with its debug log written line by line, so that the log is
    whole when Orca is ended. Orca refuses to start beside another Orca of the
    same user; the test's Orca speaks into a session of its own, so that check
    is left out."""
    import builtins
    import runpy
    real_open = builtins.open

    def line_buffered(file, mode="r", *args, **kwargs):
        if file == debug_file and "w" in mode:
            return real_open(file, mode, buffering=1, encoding="utf-8")
        return real_open(file, mode, *args, **kwargs)
    builtins.open = line_buffered
    sys.argv = [ORCA, "--debug-file", debug_file]
    launcher = runpy.run_path(ORCA, run_name="orca_launcher")
    launcher["main"].__globals__["otherOrcas"] = lambda: []
    sys.exit(launcher["main"]())


def orca_ready(log):
    """Orca logs that it starts its event loop: Orca 43 (Debian 12) as
    starting the registry, Orca 48 (Debian 13) as starting the loop."""
    return "ORCA: Starting ATSPI registry" in log or "ORCA: Starting Atspi main event loop" in log


def configure_speech(d):
    """A speech-dispatcher configuration whose default module writes a file."""
    config = os.path.join(d.env["XDG_CONFIG_HOME"], "speech-dispatcher")
    os.makedirs(os.path.join(config, "modules"), exist_ok=True)
    script = os.path.join(d.root, "spoken")
    with open(script, "w") as f:
        f.write(SINK_SCRIPT)
    os.chmod(script, 0o755)
    with open("/etc/speech-dispatcher/speechd.conf", encoding="utf-8") as f:
        system = f.read()
    with open(os.path.join(config, "speechd.conf"), "w", encoding="utf-8") as f:
        f.write(system + '\nAudioOutputMethod "alsa"\nAddModule "filesink" "sd_generic" "filesink.conf"\n'
                'DefaultModule filesink\nDefaultLanguage "zh"\n')
    with open(os.path.join(config, "modules", "filesink.conf"), "w", encoding="utf-8") as f:
        f.write(SINK_MODULE.format(script=script))
    with open(os.path.join(d.env["HOME"], ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
    return config, script + ".txt"


class Speech:
    """What Orca had spoken: the utterances it handed to speech-dispatcher, as
    its debug log has them. The sink's file shows that they reach speech;
    speech-dispatcher 0.12 (Debian 13) hands its modules Chinese as "?"."""

    UTTERANCE = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(.*?)'\s*(?:\{|$)", re.S | re.M)

    def __init__(self, sink, debug_log):
        self.sink = sink
        self.debug_log = debug_log

    def reached_sink(self):
        try:
            with open(self.sink, encoding="utf-8", errors="replace") as f:
                return any("\t" in line for line in f)
        except OSError:
            return False

    def utterances(self):
        try:
            with open(self.debug_log, encoding="utf-8", errors="replace") as f:
                log = f.read()
        except OSError:
            return []
        return [re.sub(r"[\r\n]+", " ", said) for said in self.UTTERANCE.findall(log)]

    def count(self):
        return len(self.utterances())

    # Orca's log brackets its handling of each object event (Orca 48, Debian 13).
    EVENT = re.compile(r"^vvvvv START PRIORITY-\d+ OBJECT EVENT (\S+)|^\^\^\^\^\^ FINISHED PRIORITY-\d+ OBJECT EVENT",
                       re.M)

    def _debug_text(self):
        try:
            with open(self.debug_log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def names_events(self):
        """Whether this Orca's log brackets the object events it handles."""
        return self.EVENT.search(self._debug_text()) is not None

    def with_events(self):
        """Each utterance with the object event Orca was handling when it
        spoke it, in AT-SPI's lower case, or None."""
        log = self._debug_text()
        marks = sorted([(m.start(), "event", m.group(1)) for m in self.EVENT.finditer(log)]
                       + [(m.start(), "said", re.sub(r"[\r\n]+", " ", m.group(1)))
                          for m in self.UTTERANCE.finditer(log)])
        handling = None
        found = []
        for _, kind, value in marks:
            if kind == "event":
                handling = value.lower() if value else None
            else:
                found.append((value, handling))
        return found

    def after(self, index):
        return self.utterances()[index:]

    def wait_for(self, test, what, since=0, timeout=10):
        return wait_until(lambda: next((u for u in self.after(since) if test(u)), None), timeout, what)


def spoken(utterance):
    """An utterance without the full stop Orca ends it with."""
    return utterance.strip().removesuffix(".").strip()


def compact(utterance):
    """The utterance without spaces and the punctuation that speech-dispatcher
    may replace or drop."""
    return re.sub(r"[\s,，:：|/【】]", "", spoken(utterance))


def falling_character(canvas):
    shown = description(canvas())
    return shown if len(shown) == 1 else None


def first_reading(helper, character):
    return subprocess.run([helper, character], capture_output=True, text=True, check=True,
                          timeout=10).stdout.split("\n")[0]


def play(game, speech, reading_helper):
    canvas = game.control("canvas")
    record = game.control("record")
    game.focus()
    before_start = speech.count()
    game.click_start()
    first = wait_until(lambda: falling_character(canvas), 5, "the first falling character")
    said_first = speech.wait_for(lambda u: spoken(u) == first, f"Orca to speak the falling {first}", before_start)
    step(f"Orca spoke the first falling character {first}")

    before_skip = speech.count()
    game.key("Return")
    entry = wait_until(lambda: SKIP_ENTRY.search(lines(record())), 5, "the skip entry")
    check(entry.group(1) == first, f"the skip entry is for {entry.group(1)}, the canvas showed {first}")
    pinyin = entry.group(2)
    check(pinyin == first_reading(reading_helper, first), f"the record gives {first} the pinyin {pinyin!r}")
    second = wait_until(lambda: falling_character(canvas), 5, "the second falling character")
    said = said_skip = speech.wait_for(lambda u: "拼音" in u and pinyin in u,
                                       f"Orca to speak the pinyin {pinyin!r} of {first}", before_skip)
    check(f"拼音：{pinyin}" in said or f"拼音{pinyin}" in compact(said),
          f"Orca said {said!r} for the skip of {first}, the record logged the pinyin {pinyin!r}")
    step(f"Orca spoke the skip of {first}: {said!r}")
    speech.wait_for(lambda u: spoken(u).endswith(second), f"Orca to speak the falling {second}", before_skip)
    step(f"Orca spoke the second falling character {second}")
    if first != second:
        for character in (first, second):
            told = [u for u in speech.after(before_start) if spoken(u).endswith(character)]
            check(len(told) == 1, f"Orca announced {character} {len(told)} times: {told}")
        step("each falling character was announced once")

    before_answer = speech.count()
    answer(game, canvas, record)
    said = speech.wait_for(lambda u: spoken(u).startswith("答对"), "Orca to confirm the answer", before_answer)
    # The confirmation, then the next character.
    check(len(compact(said)) <= 3, f"Orca confirmed the answer at length: {said!r}")
    step(f"Orca confirmed the answer: {said!r}")

    before_end = speech.count()
    game.key("End")
    summary = wait_until(lambda: (s := description(canvas())).startswith(SUMMARY_START) and s, 5,
                         "the summary on the canvas")
    check("答对:1个字" in summary and "跳过:1个字" in summary, f"the summary reads {summary!r}")
    wanted = compact(summary)
    said = said_summary = speech.wait_for(lambda u: compact(u).endswith(wanted), "Orca to speak the summary",
                                          before_end)
    step(f"Orca spoke the summary: {said!r}")

    # A new game: the focus comes back to the answer box with the first character.
    before_restart = speech.count()
    game.click_start()
    wait_until(lambda: not description(canvas()).startswith(SUMMARY_START), 5, "the next game's character")
    third = wait_until(lambda: falling_character(canvas), 5, "the next game's falling character")
    speech.wait_for(lambda u: spoken(u).endswith(third), f"Orca to speak the falling {third}", before_restart)
    time.sleep(1)
    told = [u for u in speech.after(before_restart) if spoken(u).endswith(third)]
    check(len(told) == 1, f"Orca announced {third} {len(told)} times in the next game: {told}")
    step(f"Orca spoke the next game's first character {third} once")
    # What was told: Orca's utterance, and a test of an event's text.
    return {"the falling character": (said_first, lambda text: text == first),
            "the skip's pinyin": (said_skip, lambda text: f"汉字：【{first}】" in text and f"拼音：{pinyin}" in text),
            "the summary": (said_summary,
                            lambda text: re.sub(r"\s", "", text).endswith(re.sub(r"\s", "", summary)))}


def check_carriers(game, events_log, speech, news):
    """Which events brought the news Orca spoke: news maps what was told to
    Orca's utterance and a test of an event's text."""
    version = news_events.qt_version(game)
    announces = news_events.announces(version)
    kind = news_events.ANNOUNCEMENT if announces else news_events.DESCRIPTION_CHANGE
    from_box = [e for e in news_events.events(events_log) if news_events.from_answer_box(e)]
    for what, (_, test) in news.items():
        carriers = [e for e in from_box if e["type"] == kind and test(e.get("data", ""))]
        check(carriers, f"Qt {version[0]}.{version[1]}: no {kind} of the answer box carried {what}: "
              f"{[e for e in from_box if e['type'] in (news_events.ANNOUNCEMENT, news_events.DESCRIPTION_CHANGE)]}")
    if announces:
        changes = [e for e in from_box if e["type"] == news_events.DESCRIPTION_CHANGE]
        check(not changes, f"the answer box's description changed: {changes}")
        if speech.names_events():
            handled = dict(speech.with_events())
            for what, (said, _) in news.items():
                check(handled.get(said) == news_events.ANNOUNCEMENT,
                      f"Orca spoke {what}, {said!r}, handling {handled.get(said)}, not {news_events.ANNOUNCEMENT}")
        else:
            step("this Orca's log does not name the events it handles: what carried the news is read "
                 "from the bus alone")
    step(f"Qt {version[0]}.{version[1]}: the news came as {kind} with its text")


def answer(game, canvas, record):
    """Types the falling character until the record logs a correct answer.
    Typed text can miss on a loaded machine; the wrong text is gone at the
    next frame, so typing again is safe."""
    for attempt in range(1, 6):
        target = wait_until(lambda: falling_character(canvas), 5, "a falling character to answer")
        game.type(target)
        try:
            wait_until(lambda: CORRECT_ENTRY.search(lines(record())), 2, "the correct entry")
            step(f"typed {target}")
            return
        except Failure:
            step(f"try {attempt}: typing {target} gave no correct entry")
    raise Failure("no correct answer in five tries")


def main(game_path, reading_helper):
    missing = [tool for tool in ("orca", "speech-dispatcher") if shutil.which(tool) is None]
    if missing:
        step("skipped: missing " + ", ".join(missing) + " (scripts/setup test installs them)")
        return desktop.SKIP
    with desktop.Desktop() as d:
        config, spoken = configure_speech(d)
        speechd = d.spawn(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
                           "--communication-method", "unix_socket", "--socket-path", "default",
                           "--log-dir", d.root, "--log-level", "3"], name="speech-dispatcher",
                          # Its modules hand the text on in the locale's encoding.
                          env={"LC_ALL": "C.UTF-8"})
        socket = os.path.join(d.env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        try:
            wait_until(lambda: speechd.poll() is None and os.path.exists(socket), 10, "speech-dispatcher's socket")
        except Failure as failure:
            step(f"skipped: speech-dispatcher cannot start here ({failure}): " + d.log("speech-dispatcher")[-1500:])
            return desktop.SKIP
        debug_log = os.path.join(d.root, "orca-debug.txt")
        orca = d.spawn([sys.executable, os.path.abspath(__file__), LAUNCH, debug_log], name="orca")
        try:
            wait_until(lambda: orca.poll() is None and os.path.exists(debug_log)
                       and orca_ready(open(debug_log, encoding="utf-8", errors="replace").read())
                       or (orca.poll() is not None and _raise_ended(d, orca)), 30, "Orca to be ready")
        except Failure as failure:
            step(f"skipped: Orca cannot start here ({failure}): " + d.log("orca")[-1500:])
            return desktop.SKIP
        speech = Speech(spoken, debug_log)
        try:
            # Orca says so when it starts; without that no speech reaches the file.
            wait_until(speech.reached_sink, 20, "Orca's first words in the speech file")
        except Failure as failure:
            step(f"skipped: Orca's speech does not reach speech-dispatcher's file here ({failure}): "
                 + d.log("speech-dispatcher")[-1500:])
            return desktop.SKIP
        events_log = news_events.start_listener(d, os.path.abspath(__file__))
        try:
            game = d.start_game(game_path, env={"LC_ALL": "C", "LANG": "C"})
            news = play(game, speech, reading_helper)
            check_carriers(game, events_log, speech, news)
            game.quit_by_escape()
        except Failure:
            print("spoken:\n  " + "\n  ".join(speech.utterances()), flush=True)
            with open(debug_log, encoding="utf-8", errors="replace") as f:
                said = [line.rstrip() for line in f
                        if any(mark in line for mark in ("SPEECH OUTPUT", "FLOOD", "DELUGE", "ERROR"))]
            print("Orca's log:\n  " + "\n  ".join(said[-80:]), flush=True)
            raise
    return 0


def _raise_ended(d, process):
    raise Failure(f"Orca ended with code {process.returncode}: " + d.log("orca")[-1500:])


if __name__ == "__main__":
    if sys.argv[1:2] == [LAUNCH]:
        launch_orca(sys.argv[2])
    elif sys.argv[1:2] == [news_events.LISTEN]:
        news_events.listen(sys.argv[2])
    else:
        desktop.run(main, sys.argv[1:])
