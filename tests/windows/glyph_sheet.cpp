// The Windows side of the tests that play the game under Wine
// (installer_e2e.py, wine_input_method.py, wine_scale.py), run beside the
// game's Qt. It draws what the game's canvas and controls draw, at the
// screen's scale, with the game's own fonts and text layout, for the test to
// compare the screen with, and reads what a Windows program can read: the
// clipboard, and the canvas's description as UI Automation gives it to
// screen readers.
//
//   glyph_sheet characters SHEET.ppm INDEX.txt
//       every character the game can drop (both GBK bytes in 0xB0..0xDA), as
//       the canvas writes a falling character: 32 points, white on black.
//   glyph_sheet canvas-text POINTS TEXT.txt SHEET.ppm INDEX.txt
//       the UTF-8 text of TEXT.txt ("\n" ends a line) as the canvas writes it
//       at POINTS, the summary at game over for one.
//   glyph_sheet control-text TEXT.txt SHEET.ppm INDEX.txt
//       each line of TEXT.txt in the window's control font, black on white
//       as the record box shows it, at the screen's scale.
//   glyph_sheet clipboard-read TEXT.txt
//   glyph_sheet clipboard-write TEXT.txt
//       the clipboard's Unicode text to or from a UTF-8 file.
//   glyph_sheet canvas-description TEXT.txt
//       the description of the element named 画板 in the window captioned
//       打字游戏 (the text the canvas shows), through UI Automation, into a
//       UTF-8 file.
//
// Exit code 0 on success, 1 with a message on the error output otherwise.
//
// SHEET.ppm holds each drawing cut to its lit pixels (those not black; for
// control-text those not white), side by side in rows. INDEX.txt is UTF-8:
// a first line "# font FAMILY PIXELSpx scale SCALE" naming the face Qt
// found, then one line per drawing, its fields separated by tabs:
//
//   the GBK code (4 hex digits; "-" for a text)
//   the character, or the line of control-text ("-" for canvas-text)
//   its readings, everyday one first, separated by spaces ("-" for none)
//   x y width height of its lit pixels in the sheet
//   dx dy: where those start relative to the write position
//
// The game's canvas puts the very pixels its text layout drew on black, so a
// falling character on the screen matches its drawing here pixel for pixel.
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Before windows.h, whose min and max macros would hide std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <uiautomation.h>

#include "app/drop_canvas.h"
#include "app/game_fonts.h"
#include "app/laid_out_text.h"
#include "app/qt_text.h"
#include "text/char_pinyin.h"

namespace {

// A falling character is written in 32 points, the summary in 10.
constexpr int fallingPoints = 32;
// The bytes of the characters the game drops: 256 - r for r in 38..80.
constexpr int firstByte = 0xB0;
constexpr int lastByte = 0xDA;
// Each pinyin table entry keeps at most three readings.
constexpr int mostReadings = 3;
constexpr int sheetColumns = 43;

struct Drawing {
    QString code;
    QString text;
    QString readings;
    QImage lit;   // the lit pixels alone
    QPoint offset;   // their top left relative to the write position
};

int fail(const QString& message)
{
    std::fprintf(stderr, "glyph_sheet: %s\n", message.toUtf8().constData());
    return 1;
}

// The text's lines drawn on black as the canvas lays them out, cut to what is lit.
Drawing canvasDrawing(const Text& gbk, const QFont& font, qreal scale)
{
    LaidOutText laidOut;
    laidOut.layOut(gbk, font, scale, QImage::Format_RGB32);
    Drawing drawing;
    drawing.text = laidOut.unicode();
    drawing.offset = laidOut.lit().topLeft();
    drawing.lit = laidOut.pixels().copy(laidOut.lit().translated(-laidOut.pixelBox().topLeft()));
    return drawing;
}

// The text in the window's control font, black on white, laid out and drawn
// as a line of the record box's text document is, in the pixels of a screen
// of that scale, cut to what is inked (not white).
Drawing controlDrawing(const QString& text, qreal scale)
{
    QTextLayout layout(text, controlFont());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // A margin of whole pixels: the text starts on a pixel's corner at any scale.
    const int margin = qCeil(line.height() * scale);
    QImage image(qCeil(line.naturalTextWidth() * scale) + 2 * margin, qCeil(line.height() * scale) + 2 * margin,
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(margin, margin) / scale);
    painter.end();
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) != 0xFFFFFF)
                inked |= QRect(x, y, 1, 1);
    }
    Drawing drawing;
    drawing.text = text;
    drawing.offset = inked.topLeft() - QPoint(margin, margin);
    drawing.lit = image.copy(inked);
    return drawing;
}

QString readingsOf(const Text& gbk)
{
    QStringList readings;
    for (int number = 1; number <= mostReadings; ++number) {
        const Text reading = charPinyin(gbk, number);
        if (reading.empty())
            break;
        readings << QString::fromLatin1(reading.data(), static_cast<qsizetype>(reading.size()));
    }
    return readings.isEmpty() ? QStringLiteral("-") : readings.join(u' ');
}

QString fontLine(const QFont& font, qreal scale)
{
    const QFontInfo info(font);
    return QStringLiteral("# font %1 %2px scale %3\n").arg(info.family()).arg(info.pixelSize()).arg(scale);
}

bool writeUtf8(const QString& path, const QString& text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The drawings side by side in rows of sheetColumns, each row as high as its
// highest, and the index that finds them.
bool writeSheet(const std::vector<Drawing>& drawings, const QString& header, const QString& sheetPath,
                const QString& indexPath)
{
    int width = 1;
    int height = 0;
    std::vector<QPoint> places;
    for (std::size_t start = 0; start < drawings.size(); start += sheetColumns) {
        const std::size_t end = std::min(drawings.size(), start + sheetColumns);
        int x = 0;
        int rowHeight = 0;
        for (std::size_t i = start; i < end; ++i) {
            places.emplace_back(x, height);
            x += drawings[i].lit.width();
            rowHeight = std::max(rowHeight, drawings[i].lit.height());
        }
        width = std::max(width, x);
        height += rowHeight;
    }
    QImage sheet(width, std::max(height, 1), QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    QString index = header;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        const Drawing& drawing = drawings[i];
        // Pixel for pixel: a drawing made at another scale than 1 would
        // otherwise be resized to its size in logical pixels.
        QImage lit = drawing.lit;
        lit.setDevicePixelRatio(1);
        painter.drawImage(places[i], lit);
        index += QStringLiteral("%1\t%2\t%3\t%4 %5 %6 %7\t%8 %9\n")
                     .arg(drawing.code, drawing.text, drawing.readings)
                     .arg(places[i].x())
                     .arg(places[i].y())
                     .arg(drawing.lit.width())
                     .arg(drawing.lit.height())
                     .arg(drawing.offset.x())
                     .arg(drawing.offset.y());
    }
    painter.end();
    return sheet.save(sheetPath, "PPM") && writeUtf8(indexPath, index);
}

QString readText(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

// The font of the canvas after the game set it to `points`, at the canvas's scale.
struct CanvasFont {
    QFont font;
    qreal scale;
};

CanvasFont canvasFontAt(int points)
{
    DropCanvas canvas;
    setCanvasFontSize(&canvas, points);
    return {canvas.drawingFont(), canvas.devicePixelRatioF()};
}

int drawCharacters(const QString& sheetPath, const QString& indexPath)
{
    const CanvasFont canvas = canvasFontAt(fallingPoints);
    std::vector<Drawing> drawings;
    for (int lead = firstByte; lead <= lastByte; ++lead) {
        for (int trail = firstByte; trail <= lastByte; ++trail) {
            const Text gbk {static_cast<char>(lead), static_cast<char>(trail)};
            Drawing drawing = canvasDrawing(gbk, canvas.font, canvas.scale);
            if (drawing.lit.isNull())
                return fail(QStringLiteral("the character %1%2 draws nothing").arg(lead, 2, 16).arg(trail, 2, 16));
            drawing.code = QStringLiteral("%1%2").arg(lead, 2, 16).arg(trail, 2, 16).toUpper();
            drawing.readings = readingsOf(gbk);
            drawings.push_back(std::move(drawing));
        }
    }
    if (!writeSheet(drawings, fontLine(canvas.font, canvas.scale), sheetPath, indexPath))
        return fail(QStringLiteral("cannot write %1 or %2").arg(sheetPath, indexPath));
    return 0;
}

Drawing asText(Drawing drawing)
{
    drawing.code = drawing.text = drawing.readings = QStringLiteral("-");
    return drawing;
}

int drawCanvasText(int points, const QString& textPath, const QString& sheetPath, const QString& indexPath)
{
    bool ok = false;
    QString text = readText(textPath, &ok);
    if (!ok)
        return fail(QStringLiteral("cannot read %1").arg(textPath));
    // The game's texts end their lines with CR LF.
    text.replace(u'\n', QStringLiteral("\r\n"));
    const Text gbk = gbkFromQString(text);
    const CanvasFont canvas = canvasFontAt(points);
    const Drawing drawing = canvasDrawing(gbk, canvas.font, canvas.scale);
    if (drawing.lit.isNull())
        return fail(QStringLiteral("the text draws nothing"));
    if (!writeSheet({asText(drawing)}, fontLine(canvas.font, canvas.scale), sheetPath, indexPath))
        return fail(QStringLiteral("cannot write %1 or %2").arg(sheetPath, indexPath));
    return 0;
}

int drawControlText(const QString& textPath, const QString& sheetPath, const QString& indexPath)
{
    bool ok = false;
    const QString text = readText(textPath, &ok);
    if (!ok)
        return fail(QStringLiteral("cannot read %1").arg(textPath));
    // The controls are drawn at the scale of the screen they show on.
    const qreal scale = qApp->devicePixelRatio();
    std::vector<Drawing> drawings;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        Drawing drawing = controlDrawing(line, scale);
        if (drawing.lit.isNull())
            return fail(QStringLiteral("%1 draws nothing").arg(line));
        drawing.code = drawing.readings = QStringLiteral("-");
        drawings.push_back(std::move(drawing));
    }
    if (!writeSheet(drawings, fontLine(controlFont(), scale), sheetPath, indexPath))
        return fail(QStringLiteral("cannot write %1 or %2").arg(sheetPath, indexPath));
    return 0;
}

QString lastError() { return QStringLiteral("Windows error %1").arg(GetLastError()); }

int readClipboard(const QString& path)
{
    if (!OpenClipboard(nullptr))
        return fail(QStringLiteral("cannot open the clipboard: ") + lastError());
    QString text;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* characters = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = QString::fromWCharArray(characters);
            found = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (!found)
        return fail(QStringLiteral("the clipboard holds no text"));
    return writeUtf8(path, text) ? 0 : fail(QStringLiteral("cannot write %1").arg(path));
}

int writeClipboard(const QString& path)
{
    bool ok = false;
    const QString text = readText(path, &ok);
    if (!ok)
        return fail(QStringLiteral("cannot read %1").arg(path));
    const std::wstring characters = text.toStdWString();
    const std::size_t size = (characters.size() + 1) * sizeof(wchar_t);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, size);
    if (data == nullptr)
        return fail(QStringLiteral("no memory for the clipboard"));
    std::memcpy(GlobalLock(data), characters.c_str(), size);
    GlobalUnlock(data);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(data);
        return fail(QStringLiteral("cannot open the clipboard: ") + lastError());
    }
    EmptyClipboard();
    // Once set, the data belongs to the clipboard.
    const bool set = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    const QString error = lastError();
    CloseClipboard();
    if (!set) {
        GlobalFree(data);
        return fail(QStringLiteral("cannot set the clipboard: ") + error);
    }
    return 0;
}

// Releases a COM interface at the end of its scope.
template <typename Interface> class ComPointer {
public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer()
    {
        if (pointer_)
            pointer_->Release();
    }
    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// A BSTR variant that is cleared at the end of its scope.
class Variant {
public:
    Variant() { VariantInit(&value_); }
    explicit Variant(const wchar_t* text) : Variant()
    {
        value_.vt = VT_BSTR;
        value_.bstrVal = SysAllocString(text);
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&value_); }
    VARIANT* out() { return &value_; }
    const VARIANT& value() const { return value_; }

private:
    VARIANT value_;
};

// The COM library for this thread while it lives.
class ComLibrary {
public:
    ComLibrary() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) { }
    ComLibrary(const ComLibrary&) = delete;
    ComLibrary& operator=(const ComLibrary&) = delete;
    ~ComLibrary()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

QString hresultText(HRESULT result)
{
    return QStringLiteral("0x%1").arg(static_cast<unsigned long>(result), 8, 16, QLatin1Char('0'));
}

// The element named `name` under `element`, depth first; names seen on the
// way are added to `seen` for a report.
HRESULT findNamed(IUIAutomationTreeWalker* walker, IUIAutomationElement* element, const QString& name,
                  QStringList& seen, int depth, IUIAutomationElement** found)
{
    BSTR elementName = nullptr;
    if (SUCCEEDED(element->get_CurrentName(&elementName)) && elementName != nullptr) {
        const QString text = QString::fromWCharArray(elementName, SysStringLen(elementName));
        SysFreeString(elementName);
        seen << text;
        if (text == name) {
            element->AddRef();
            *found = element;
            return S_OK;
        }
    }
    constexpr int deepest = 8;
    if (depth >= deepest)
        return S_FALSE;
    IUIAutomationElement* child = nullptr;
    HRESULT result = walker->GetFirstChildElement(element, &child);
    while (SUCCEEDED(result) && child != nullptr) {
        result = findNamed(walker, child, name, seen, depth + 1, found);
        if (result == S_OK) {
            child->Release();
            return S_OK;
        }
        IUIAutomationElement* next = nullptr;
        result = walker->GetNextSiblingElement(child, &next);
        child->Release();
        child = next;
    }
    return FAILED(result) ? result : S_FALSE;
}

// The canvas's description, which screen readers read: the falling
// character, or the summary once a game is over.
int readCanvasDescription(const QString& path)
{
    // CLSID_CUIAutomation, spelled out so that no GUID library is needed.
    constexpr CLSID automationClass = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
    const ComLibrary com;
    if (FAILED(com.result()))
        return fail(QStringLiteral("COM did not start: ") + hresultText(com.result()));
    ComPointer<IUIAutomation> automation;
    HRESULT result = CoCreateInstance(automationClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUIAutomation),
                                      reinterpret_cast<void**>(automation.out()));
    if (FAILED(result))
        return fail(QStringLiteral("no UI Automation: ") + hresultText(result));
    const HWND window = FindWindowW(nullptr, L"打字游戏");
    if (window == nullptr)
        return fail(QStringLiteral("no window captioned 打字游戏"));
    ComPointer<IUIAutomationElement> root;
    result = automation->ElementFromHandle(window, root.out());
    if (FAILED(result) || !root)
        return fail(QStringLiteral("UI Automation has no element for the window: ") + hresultText(result));
    // Every element: a walker on the condition that always holds.
    ComPointer<IUIAutomationCondition> always;
    result = automation->CreateTrueCondition(always.out());
    if (FAILED(result))
        return fail(QStringLiteral("no condition: ") + hresultText(result));
    ComPointer<IUIAutomationTreeWalker> walker;
    result = automation->CreateTreeWalker(always.operator->(), walker.out());
    if (FAILED(result))
        return fail(QStringLiteral("no tree walker: ") + hresultText(result));
    QStringList seen;
    ComPointer<IUIAutomationElement> canvas;
    result = findNamed(walker.operator->(), root.operator->(), QStringLiteral("画板"), seen, 0, canvas.out());
    if (result != S_OK)
        return fail(QStringLiteral("no element named 画板 in the window (%1); names seen: %2")
                        .arg(hresultText(result), seen.join(QStringLiteral(", "))));
    Variant description;
    result = canvas->GetCurrentPropertyValueEx(UIA_FullDescriptionPropertyId, TRUE, description.out());
    if (FAILED(result) || description.value().vt != VT_BSTR)
        return fail(QStringLiteral("the canvas gives no description: %1, type %2")
                        .arg(hresultText(result))
                        .arg(description.value().vt));
    const BSTR text = description.value().bstrVal;
    return writeUtf8(path, QString::fromWCharArray(text, SysStringLen(text)))
        ? 0
        : fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // The readers need no application, and UI Automation takes COM's
    // multithreaded apartment, where Qt's would be single-threaded.
    if (args.size() == 2 && args[0] == QLatin1String("clipboard-read"))
        return readClipboard(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("clipboard-write"))
        return writeClipboard(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("canvas-description"))
        return readCanvasDescription(args[1]);
    // As the game does before its application starts: text is shaped in the
    // same language, so the same forms come out.
    shapeTextInNeutralLanguage();
    QApplication application(argc, argv);
    if (args.size() == 3 && args[0] == QLatin1String("characters"))
        return drawCharacters(args[1], args[2]);
    if (args.size() == 5 && args[0] == QLatin1String("canvas-text")) {
        bool ok = false;
        const int points = args[1].toInt(&ok);
        if (ok && points > 0)
            return drawCanvasText(points, args[2], args[3], args[4]);
    }
    if (args.size() == 4 && args[0] == QLatin1String("control-text"))
        return drawControlText(args[1], args[2], args[3]);
    return fail(QStringLiteral("usage: glyph_sheet characters SHEET.ppm INDEX.txt | "
                               "canvas-text POINTS TEXT.txt SHEET.ppm INDEX.txt | "
                               "control-text TEXT.txt SHEET.ppm INDEX.txt | "
                               "clipboard-read TEXT.txt | clipboard-write TEXT.txt | canvas-description TEXT.txt"));
}
