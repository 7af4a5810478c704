"""The accessibility events of the real typing-game while a character falls at
top speed, counted by a listener registered for every object event.

Usage: /usr/bin/python3 event_rate_e2e.py GAME

Qt sends accessibility events only while some client listens, as a screen
reader does. A fall at top speed must then stay within a few events a second,
or a reader's queue floods and it drops what matters.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import check, description, text, wait_until  # noqa: E402

MEASURED_SECONDS = 3.0
MOST_EVENTS_PER_SECOND = 5
LISTEN = "--listen"


def step(message):
    print("a11y events: " + message, flush=True)


def listen(path):
    """Logs each event as: monotonic time, type, the source's role and name."""
    import pyatspi
    log = open(path, "w", buffering=1, encoding="utf-8")

    def logged(event):
        try:
            source = f"{event.source.getRoleName()}\t{event.source.name}"
        except Exception:  # the source may be gone already
            source = "?\t?"
        log.write(f"{time.monotonic():.4f}\t{event.type}\t{source}\n")

    pyatspi.Registry.registerEventListener(logged, "object", "window", "focus")
    log.write("ready\n")
    pyatspi.Registry.start()


def events_between(path, start, end):
    found = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 2 and start <= float(fields[0]) < end:
                found.append(fields)
    return found


def falling(canvas):
    return len(description(canvas())) == 1


def main(game_path):
    with desktop.Desktop() as d:
        log = os.path.join(d.root, "events.txt")
        d.spawn([sys.executable, os.path.abspath(__file__), LISTEN, log], name="listener")
        wait_until(lambda: os.path.exists(log) and "ready" in open(log).read(), 15, "the listener")
        game = d.start_game(game_path)
        canvas = game.control("canvas")
        label = game.control("speed")
        game.focus()
        game.click_start()
        wait_until(lambda: text(label()) == "当前速度：1", 20, "top speed")
        # The first fall may reach the bottom about when the speed does: Enter
        # starts a fall at top speed, and then no key is pressed.
        game.key("Return")
        wait_until(lambda: falling(canvas), 5, "a character falling at top speed")
        time.sleep(0.5)
        start = time.monotonic()
        time.sleep(MEASURED_SECONDS)
        end = time.monotonic()
        still_falling = falling(canvas)
        time.sleep(0.5)  # the listener writes what reached it up to the end
        events = events_between(log, start, end)
        kinds = {}
        for fields in events:
            kinds[tuple(fields[1:4])] = kinds.get(tuple(fields[1:4]), 0) + 1
        step(f"{len(events)} events in {end - start:.2f} s "
             f"({'one fall throughout' if still_falling else 'the fall ended within'}):")
        for kind, count in sorted(kinds.items(), key=lambda item: -item[1]):
            step(f"  {count:5d}  {' / '.join(kind)}")
        rate = len(events) / (end - start)
        check(rate <= MOST_EVENTS_PER_SECOND,
              f"{rate:.1f} accessibility events a second at top speed, at most {MOST_EVENTS_PER_SECOND} wanted")
        game.quit_by_escape()
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == [LISTEN]:
        listen(sys.argv[2])
    else:
        desktop.run(main, sys.argv[1:])
