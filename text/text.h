// The game's text: a string of GBK bytes without embedded zero bytes. "No
// text" is the empty string.
#pragma once

#include <string>

using Text = std::string;
