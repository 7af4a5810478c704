#include "system_locale.h"

void useUtf8CharacterType()
{
    // Qt gives Windows the caption in UTF-16, whatever the locale.
}
