// GBK texts to and from Qt strings, at the controls' boundary only.
#pragma once

#include <QString>

#include "text/text_ops.h"

QString qStringFromGbk(std::string_view text);
// A character that GBK cannot encode becomes "?".
Text gbkFromQString(const QString& text);
// GBK bytes of the text, or -1 when a character of it has no GBK code.
int gbkByteLength(const QString& text);
