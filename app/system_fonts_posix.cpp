#include "app/game_fonts.h"

#include <dlfcn.h>

#include "text/gbk.h"

void shapeTextInNeutralLanguage()
{
    // Qt's HarfBuzz is the shared library it links, found by its public name;
    // a Qt with a HarfBuzz of its own inside has none, and the locale's forms
    // stay.
    using DefaultLanguage = const void* (*)();
    if (auto* defaultLanguage = reinterpret_cast<DefaultLanguage>(dlsym(RTLD_DEFAULT, "hb_language_get_default")))
        defaultLanguage();
}

std::string missingSimplifiedChineseFontReport()
{
    // The Debian package of the faces named first.
    const std::string package = "fonts-noto-cjk";
    return "没有能显示简体中文的字体，游戏中的汉字会显示为空框。请安装字体包 "_gbk + package
           + "（例如 sudo apt install "_gbk + package + "）。\r\n"_gbk
           + "No font for Simplified Chinese is installed, so every character would show as an "
             "empty box. Install the package " + package + " (sudo apt install " + package + ").";
}
