"""The text the game writes into its record box and onto the canvas at the
end of a game, as the accessibility bus shows it (line ends as "\\n"), for the
desktop tests and the benchmarks to compare with."""

import re

# Each entry ends with this line.
RULE = "-" * 30
START_LINE = "-----------游戏开始-----------"
SUMMARY_HEAD = "本次游戏结束,你的成绩如下"
# The canvas's description begins so while it shows the summary.
SUMMARY_START = "本次游戏结束"
ANSWERED = "结果：答对"
SKIPPED = "结果：跳过"


def right_count(right):
    """The record's first line up to the count of right answers."""
    return f"游戏记录：答对【{right}】个字"


def first_line(right, skipped):
    """The record's first line: the counts of the game under way."""
    return right_count(right) + f"，跳过【{skipped}】个字"


def record_head(right=0, skipped=0):
    """The record's first two lines: right after a start they are all of it."""
    return first_line(right, skipped) + "\n" + START_LINE


INITIAL_RECORD = first_line(0, 0)
RESET_RECORD = record_head()

# Regular expressions' text, for tests that build larger ones from them.
SKIP_ENTRY_TEXT = "\n汉字：【(.)】\n结果：跳过\n拼音：([^\n]*)\n" + RULE
ANSWERED_START_TEXT = "\n汉字：【(.)】\n" + ANSWERED + "\n"

# The character and its pinyin.
SKIP_ENTRY = re.compile(SKIP_ENTRY_TEXT)
# The character and the seconds it took, as the record writes them.
CORRECT_ENTRY = re.compile(ANSWERED_START_TEXT + "耗时：([0-9.]+)\n" + RULE)
# The character and whatever the time line holds, for a test that checks it apart.
CORRECT_ENTRY_ANY_TIME = re.compile(ANSWERED_START_TEXT + "耗时：([^\n]*)\n" + RULE)
# The character of an entry's first two lines, for a test that only looks for
# any answer counted.
ANSWERED_START = re.compile(ANSWERED_START_TEXT)
# Right answers, skips, the whole time, the time per character.
SUMMARY = re.compile(SUMMARY_HEAD + "\n答对:([0-9]+)个字 \\| 跳过:([0-9]+)个字\n"
                     "总耗时:([0-9.]+)s\n平均耗时:([0-9.]+)s/字")


def skip_of(character):
    """The first two lines of the skip entry of `character`."""
    return f"汉字：【{character}】\n{SKIPPED}"


def skip_entry(character, pinyin):
    """The whole skip entry of `character`, as literal text."""
    return f"\n汉字：【{character}】\n{SKIPPED}\n拼音：{pinyin}\n{RULE}"


def correct_entry_head(character):
    """The literal text of a right answer's entry up to its seconds."""
    return f"\n汉字：【{character}】\n{ANSWERED}\n耗时："
