// The C library's locale, as this system's windowing needs it.
#pragma once

// Makes the character type UTF-8 where the window's caption goes out in the
// locale's own encoding; nothing where captions are Unicode already.
void useUtf8CharacterType();
