/*
 * Converts between GBK bytes and Qt strings, going through UTF-8 each way.
 */
#include "qt_text.h"

#include <QList>

#include "text/gbk.h"

QString qStringFromGbk(std::string_view text)
{
    if (text.empty())
        return QString();
    return QString::fromStdString(utf8FromGbk(text));
}

Text gbkFromQString(const QString& text)
{
    if (text.isEmpty())
        return Text();
    // The whole text is tried first; only if that fails is it converted one character at a time.
    if (std::optional<Text> whole = tryGbkFromUtf8(text.toStdString()))
        return *whole;
    Text gbk;
    for (const uint code : text.toUcs4()) {
        const char32_t codePoint = code;
        const QString character = QString::fromUcs4(&codePoint, 1);
        // Only the characters that fail become "?", so the rest of the text is kept.
        gbk += tryGbkFromUtf8(character.toStdString()).value_or("?");
    }
    return gbk;
}

int gbkByteLength(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const std::optional<Text> gbk = tryGbkFromUtf8(text.toStdString());
    // A single unencodable character makes the whole length -1.
    return gbk ? static_cast<int>(gbk->size()) : -1;
}
