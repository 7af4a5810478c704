"""The game's news as a screen reader's listener meets it on the
accessibility bus: which event carried it, and what.

Qt sends accessibility events only while some client listens for them, as a
screen reader does. listen(path), run in a process of its own, registers for
every object event and writes each one, as a line of JSON, with what it
carries and the description its object held when the listener read it, at
once. The answer box is the game's only text control in a panel.

From Qt 6.8 on the news is an announcement (AT-SPI's object:announcement)
that carries its text. Before, it is a description change of the answer box
(object:property-change:accessible-description): sent with its text on the
bridge's connection while the box's own description stays empty, or, on the
portable path (TYPING_GAME_NO_BRIDGE_SIGNAL=1), Qt's own change event, which
carries no text, sent while the description holds the news.
"""

import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import description, wait_until  # noqa: E402

ANNOUNCEMENT = "object:announcement"
DESCRIPTION_CHANGE = "object:property-change:accessible-description"
READY = "ready"


def listen(path):
    import pyatspi
    log = open(path, "w", buffering=1, encoding="utf-8")

    def logged(event):
        entry = {"time": time.monotonic(), "type": event.type, "data": event.any_data
                 if isinstance(event.any_data, str) else ""}
        try:
            source = event.source
            entry["role"] = source.getRoleName()
            entry["parent"] = source.parent.getRoleName() if source.parent is not None else ""
            if event.type in (ANNOUNCEMENT, DESCRIPTION_CHANGE):
                entry["description"] = description(source)
        except Exception as error:  # the source may be gone already
            entry["error"] = str(error)
        log.write(json.dumps(entry, ensure_ascii=False) + "\n")

    pyatspi.Registry.registerEventListener(logged, "object")
    log.write(READY + "\n")
    pyatspi.Registry.start()


def start_listener(d, script):
    """Runs listen() in a process of its own, script being the calling test
    run with LISTEN; the path of its log once it listens."""
    log = os.path.join(d.root, "news-events.txt")
    d.spawn([sys.executable, script, LISTEN, log], name="news-listener")
    wait_until(lambda: os.path.exists(log) and READY in open(log, encoding="utf-8").read(), 15, "the listener")
    return log


LISTEN = "--listen-news"


def events(path):
    found = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("{"):
                found.append(json.loads(line))
    return found


def from_answer_box(event):
    return event.get("role") == "text" and event.get("parent") == "panel"


def qt_version(game):
    """The Qt the game runs on, as its accessibility bridge reports it."""
    reported = game.app().get_toolkit_version()
    numbers = re.match(r"(\d+)\.(\d+)", reported or "")
    if numbers is None:
        raise ValueError(f"the game reports the toolkit version {reported!r}")
    return int(numbers.group(1)), int(numbers.group(2))


def announces(version):
    return version >= (6, 8)


def news_text(event, portable):
    """The news an event brought: its text, or on the portable path the
    description the box held."""
    return event.get("description", "") if portable else event.get("data", "")
