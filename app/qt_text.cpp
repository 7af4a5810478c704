#include "qt_text.h"

#include <QList>

#include <array>

#include "text/gbk.h"

QString qStringFromGbk(std::string_view text)
{
    return QString::fromStdString(utf8FromGbk(text));
}

Text gbkFromQString(const QString& text)
{
    if (std::optional<Text> whole = tryGbkFromUtf8(text.toStdString()))
        return *whole;
    Text gbk;
    for (const uint codePoint : text.toUcs4()) {
        const QString character = QString::fromUcs4(std::array{char32_t(codePoint)}.data(), 1);
        gbk += tryGbkFromUtf8(character.toStdString()).value_or("?");
    }
    return gbk;
}

int gbkByteLength(const QString& text)
{
    const std::optional<Text> gbk = tryGbkFromUtf8(text.toStdString());
    return gbk ? static_cast<int>(gbk->size()) : -1;
}
