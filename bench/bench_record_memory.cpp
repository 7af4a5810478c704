// Memory of the record box as entries are added the way the game adds a skip
// (entry appended, first line rewritten, one event pass to lay out and paint),
// offscreen, in the real window. Prints the process's RSS and the heap in use
// (malloc's, after a trim) every 500 entries. "same" against "random" tells
// the record's own share from that of the glyphs of new characters.
// Usage: bench_record_memory [ENTRIES, default 4000] [same|random] [canvas]
//   same: every entry is 中 (no new glyphs); random: random characters as in a game.
//   canvas: each character is also drawn at the falling size on the canvas.
#include <QApplication>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/control_operations.h"
#include "app/drop_canvas.h"
#include "app/game_window.h"
#include "game/game_record.h"
#include "game/random_characters.h"
#include "game/text_pinyin.h"
#include "text/gbk.h"

namespace {
long rssKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 4000;
    const bool same = argc > 2 && std::strcmp(argv[2], "same") == 0;
    const bool canvas = argc > 3 && std::strcmp(argv[3], "canvas") == 0;
    const std::unique_ptr<GameWindow> window = loadGameWindow({});
    GameControls& controls = gameControls();
    setCanvasFontSize(controls.dropCanvas, 32);
    setEditText(controls.recordBox, recordResetText());
    QApplication::processEvents();

    std::printf("entries  RSS KiB  heap KiB\n");
    for (int i = 0; i <= entries; ++i) {
        if (i % 500 == 0) {
            malloc_trim(0);
            std::printf("%7d %8ld %9zu\n", i, rssKib(), mallinfo2().uordblks / 1024);
            std::fflush(stdout);
        }
        if (i == entries)
            break;
        const Text character = same ? "中"_gbk : makeRandomCharacters(1);
        if (canvas) {
            clearCanvas(controls.dropCanvas);
            setWritePosition(controls.dropCanvas, 100, 100);
            writeText(controls.dropCanvas, character);
        }
        appendEditText(controls.recordBox, {skipEntry(character, pinyinOfText(character))});
        setEditFirstLine(controls.recordBox, recordAfterSkip(getEditFirstLine(controls.recordBox), i + 1));
        QApplication::processEvents();
    }
    return 0;
}
