#include "app/game_fonts.h"

#include "text/gbk.h"

void shapeTextInNeutralLanguage()
{
    // Qt for Windows shapes with the HarfBuzz inside it, whose default
    // language follows the C runtime's locale, and Qt leaves that at "C" on
    // Windows: the shaping language is neutral already.
}

std::string missingSimplifiedChineseFontReport()
{
    return "没有能显示简体中文的字体，游戏中的汉字会显示为空框。请在“设置 > 时间和语言 > 语言”中添加“中文(简体)”，"
           "或在“可选功能”中安装“简体中文补充字体”。\r\n"_gbk
           + "No font for Simplified Chinese is installed, so every character would show as an empty box. "
             "Add Chinese (Simplified) in Settings > Time & Language > Language, or install the optional "
             "feature Chinese (Simplified) Supplemental Fonts.";
}
