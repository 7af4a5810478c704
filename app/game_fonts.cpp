#include "game_fonts.h"

#include <QFontDatabase>

namespace {

constexpr int controlFontPixels = 12;
constexpr int answerFontPixels = 21;
constexpr int canvasFontPixels = 43;

QFont normalFont(const QStringList& families, QFont::StyleHint hint, int pixels)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // A face's Japanese, Korean and Traditional forms are its localised forms
    // ("locl"), which HarfBuzz takes for the language text is shaped in. Qt
    // 6.11 shapes in the language of QLocale(), the learner's (Qt 6.8 in
    // HarfBuzz's default, see shapeTextInNeutralLanguage), so the faces above
    // give their Simplified forms only with that feature off.
    font.setFeature(QFont::Tag("locl"), 0);
#endif
    return font;
}

} // namespace

QStringList simplifiedChineseSansFaces()
{
    // Windows' own faces last: every Windows 10 and 11 has Microsoft YaHei,
    // and without a name Qt may take a Japanese face for the characters there.
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
            QStringLiteral("Source Han Sans CN"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback"),
            QStringLiteral("Microsoft YaHei"), QStringLiteral("DengXian"), QStringLiteral("SimHei")};
}

QStringList simplifiedChineseSongFaces()
{
    // The Windows names come first for players who have them installed.
    return {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
            QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
            QStringLiteral("Source Han Serif CN"), QStringLiteral("AR PL UMing CN")};
}

QFont controlFont()
{
    return normalFont(simplifiedChineseSansFaces(), QFont::SansSerif, controlFontPixels);
}

QFont answerFont()
{
    // A sans face after the Song faces still gives Simplified forms.
    return normalFont(simplifiedChineseSongFaces() + simplifiedChineseSansFaces(), QFont::Serif,
                      answerFontPixels);
}

QFont canvasFont()
{
    return normalFont(simplifiedChineseSansFaces(), QFont::SansSerif, canvasFontPixels);
}

bool simplifiedChineseFaceInstalled()
{
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}
