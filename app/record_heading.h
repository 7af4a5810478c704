// The record's first line as the window first shows it. Each game starts the
// record with it again, so the game's texts take it from here.
#pragma once

#include "text/gbk.h"

inline const Text& recordHeading()
{
    return "游戏记录：答对【0】个字，跳过【0】个字"_gbk;
}
