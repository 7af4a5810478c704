#include "system_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

void useUtf8CharacterType()
{
    // Qt also writes the window's caption in the locale's own encoding, for
    // window managers that read only the old title property; under a locale
    // that is not UTF-8 (LANG=C) "打字游戏" would not survive that. The game's
    // own texts never depend on the locale.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}
