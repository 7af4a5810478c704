"""The real typing-game's news on the accessibility bus, as a screen reader's
listener receives it: the first falling character, a skip entry with its
pinyin, and the summary, each from the answer box, which holds the focus.

Usage: /usr/bin/python3 news_events_e2e.py GAME [--portable]

With --portable the game runs with TYPING_GAME_NO_BRIDGE_SIGNAL=1. On a Qt
older than 6.8, as the game reports it on the bus, the news is a description
change of the answer box: by default it carries the news while the box's
description stays empty; on the portable path the description holds the
news when the change comes, and is empty again a while later. From Qt 6.8 on
it is an announcement with its text, the switch or not, and the box's
description never changes.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import news_events  # noqa: E402
from desktop import check, description, lines, wait_until  # noqa: E402
from record_text import SKIP_ENTRY, SUMMARY_START  # noqa: E402

PORTABLE = "--portable"


def step(message):
    print("news events: " + message, flush=True)


def falling_character(canvas):
    shown = description(canvas())
    return shown if len(shown) == 1 else None


class News:
    """The news events of the answer box the listener logged."""

    def __init__(self, log, kind, portable):
        self.log = log
        self.kind = kind
        self.portable = portable

    def all(self):
        return [e for e in news_events.events(self.log) if news_events.from_answer_box(e) and e["type"] == self.kind]

    def wait_for(self, test, what):
        try:
            return wait_until(lambda: next((e for e in self.all() if test(news_events.news_text(e, self.portable))),
                                           None), 10, what)
        except desktop.Failure:
            print("news of the answer box:\n  " + "\n  ".join(repr(e) for e in self.all()), flush=True)
            raise


def main(game_path, *options):
    portable = PORTABLE in options
    with desktop.Desktop() as d:
        log = news_events.start_listener(d, os.path.abspath(__file__))
        game = d.start_game(game_path, env={"TYPING_GAME_NO_BRIDGE_SIGNAL": "1"} if portable else {})
        version = news_events.qt_version(game)
        announces = news_events.announces(version)
        kind = news_events.ANNOUNCEMENT if announces else news_events.DESCRIPTION_CHANGE
        held = portable and not announces
        step(f"Qt {version[0]}.{version[1]}: the news is expected as {kind}"
             + (", the description holding it" if held else ", with its text"))
        news = News(log, kind, held)
        canvas = game.control("canvas")
        record = game.control("record")
        answer = game.control("answer")
        game.focus()
        game.click_start()

        first = wait_until(lambda: falling_character(canvas), 5, "the first falling character")
        told = news.wait_for(lambda said: said == first, f"the news of the falling {first}")
        step(f"the falling {first}: {told}")

        game.key("Return")
        entry = wait_until(lambda: SKIP_ENTRY.search(lines(record())), 5, "the skip entry")
        pinyin = entry.group(2)
        told = news.wait_for(lambda said: f"汉字：【{first}】" in said and f"拼音：{pinyin}" in said,
                             f"the news of the skip of {first} with the pinyin {pinyin!r}")
        step(f"the skip of {first}: {told}")

        game.key("End")
        summary = wait_until(lambda: (s := description(canvas())).startswith(SUMMARY_START) and s, 5,
                             "the summary on the canvas")
        told = news.wait_for(lambda said: re.sub(r"\s", "", said).endswith(re.sub(r"\s", "", summary)),
                             "the news of the summary")
        step(f"the summary: {told}")

        changes = [e for e in news_events.events(log)
                   if news_events.from_answer_box(e) and e["type"] == news_events.DESCRIPTION_CHANGE]
        if announces:
            check(not changes, f"the answer box's description changed: {changes}")
        elif not held:
            kept = [e for e in changes if e.get("description")]
            check(not kept, f"the answer box's description held the news: {kept}")
        wait_until(lambda: description(answer()) == "", 5, "the answer box's description to be empty again")
        step("the answer box's description is empty")
        game.quit_by_escape()
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == [news_events.LISTEN]:
        news_events.listen(sys.argv[2])
    else:
        desktop.run(main, sys.argv[1:])
