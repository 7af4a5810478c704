/*
 * Drives a DropCanvas through the free functions clearCanvas, setWritePosition, writeText and
 * setCanvasFontSize, then checks its pixels, write position, font, reported size and accessible
 * description. Most checks read the canvas with grab() and measure ink with inkBounds, where any
 * non-black pixel counts as ink. Two tests instead read the window's pixels back from the display
 * server through ServerPixels. Each test gets a fresh 272 by 472 canvas from init and loses it in
 * cleanup, so no drawing or font size carries over. Text is passed as GBK bytes and turned into
 * Unicode with unicode() wherever QFontMetrics must measure it.
 */
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <memory>


#include "app/control_operations.h"
#include "app/drop_canvas.h"
#include "app/qt_text.h"
#include "support/server_pixels.h"
#include "text/gbk.h"

namespace {

// Smallest rectangle holding every pixel of area whose grey level is above zero; an all-black area
// gives an empty QRect.
QRect inkBounds(const QImage& image, const QRect& area)
{
    QRect ink;
    // The area is cut to the image first, so a band that runs past the bottom edge, as in
    // linesAndWritePosition, reads no pixel outside the image.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QRect inkBounds(const QImage& image)
{
    return inkBounds(image, image.rect());
}

// Events of one type that reach the object it filters.
class EventCounter : public QObject {
public:
    // Counts only events of the given type; the object it is installed on is not recorded, so one
    // counter should watch one object.
    explicit EventCounter(QEvent::Type type) : type_(type) {}
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        // Returning false lets every event go on to its target, so counting never changes what the
        // canvas does.
        return false;
    }

private:
    QEvent::Type type_;
};

// Whether two images show the same colours, whatever their formats.
bool sameColours(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF))
                return false;
    return true;
}

// Converts GBK bytes to a QString by way of UTF-8, so widths can be measured for the same
// characters the canvas is given.
QString unicode(const Text& gbk)
{
    return QString::fromStdString(utf8FromGbk(gbk));
}

} // namespace

class TestDropCanvas : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsBlackWithA43PixelFont();
    void writesWhiteTextAtTheWritePosition();
    void linesAndWritePosition_data();
    void linesAndWritePosition();
    void emptyTextDrawsNothing();
    void backgroundOfTextIsTransparent();
    void clearClearsEverything();
    void drawingIsRetainedAcrossRepaints();
    void drawingIsOnScreenWhenTheCallReturns();
    void anExposedWindowShowsWhatWasDrawn();
    void fontSizeAppliesToLaterTextOnly();
    void pointsToPixels_data();
    void pointsToPixels();
    void sizeIgnoresTheFont();
    void describesWhatItShows_data();
    void describesWhatItShows();
    void repeatedWritesDrawTheSamePixelsAsOneWrite();

private:
    // What the canvas renders, read with grab() rather than from the screen.
    QImage pixels() { return canvas_->grab().toImage(); }
    // Metrics of the font later writes will use, which changes after setCanvasFontSize.
    QFontMetrics metrics() const { return QFontMetrics(canvas_->drawingFont()); }

    std::unique_ptr<DropCanvas> canvas_;
};

void TestDropCanvas::init()
{
    canvas_ = std::make_unique<DropCanvas>();
    // sizeIgnoresTheFont and repeatedWritesDrawTheSamePixelsAsOneWrite rely on this exact 272 by
    // 472 size.
    canvas_->resize(272, 472);
}

void TestDropCanvas::cleanup()
{
    canvas_.reset();
}

void TestDropCanvas::startsBlackWithA43PixelFont()
{
    QVERIFY(inkBounds(pixels()).isEmpty());
    // 43 is the pixel height the pointsToPixels table gives for 32 points at 96 dpi.
    QCOMPARE(canvas_->drawingFont().pixelSize(), 43);
    QCOMPARE(canvas_->drawingFont().weight(), QFont::Normal);
    QCOMPARE(canvas_->writePosition(), QPoint(0, 0));
}

void TestDropCanvas::writesWhiteTextAtTheWritePosition()
{
    clearCanvas(canvas_.get());
    setWritePosition(canvas_.get(), 30, 100);
    writeText(canvas_.get(), "汉"_gbk);
    const QImage image = pixels();
    const QRect ink = inkBounds(image);
    // The box one character should occupy: its advance wide and one font height tall, starting at
    // the write position.
    const QRect cell(30, 100, metrics().horizontalAdvance(unicode("汉"_gbk)), metrics().height());
    QVERIFY2(cell.contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4").arg(ink.x()).arg(ink.y())
                                                .arg(ink.width()).arg(ink.height())));
    QVERIFY(ink.height() > 30);   // a real glyph, not a missing-glyph box's outline
    int brightest = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    // At least one ink pixel must be fully white, so the text is drawn in white and not only as
    // grey antialiasing.
    QCOMPARE(brightest, 255);
}

void TestDropCanvas::linesAndWritePosition_data()
{
    QTest::addColumn<QByteArray>("text");
    // One entry per line the canvas should lay out, in order; the rows also fix which line-end
    // sequences count as one line end and which as two, such as "\n\n" giving one but "\n\r"
    // giving two.
    QTest::addColumn<QStringList>("lines");   // the lines laid out, "" for an empty one
    QTest::addColumn<bool>("endsWithLineEnd");

    QTest::newRow("one line") << QByteArray("abc") << QStringList{"abc"} << false;
    QTest::newRow("CR LF ends one line") << QByteArray("a\r\nbc") << QStringList{"a", "bc"} << false;
    QTest::newRow("lone CR") << QByteArray("a\rbc") << QStringList{"a", "bc"} << false;
    QTest::newRow("lone LF") << QByteArray("a\nbc") << QStringList{"a", "bc"} << false;
    QTest::newRow("LF LF ends one line") << QByteArray("a\n\nb") << QStringList{"a", "b"} << false;
    QTest::newRow("LF CR ends two") << QByteArray("a\n\rb") << QStringList{"a", "", "b"} << false;
    QTest::newRow("CR CR LF: empty line between")
        << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"} << false;
    QTest::newRow("final CR LF draws no empty line") << QByteArray("ab\r\n") << QStringList{"ab"} << true;
    QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""} << true;
    QTest::newRow("summary-like lines")
        << QByteArray(("答对：3\r\n跳过：1\r\n用时：12.5秒"_gbk).c_str())
        << QStringList{unicode("答对：3"_gbk), unicode("跳过：1"_gbk), unicode("用时：12.5秒"_gbk)} << false;
}

void TestDropCanvas::linesAndWritePosition()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QFETCH(bool, endsWithLineEnd);

    const QPoint start(10, 10);
    clearCanvas(canvas_.get());
    setWritePosition(canvas_.get(), start.x(), start.y());
    writeText(canvas_.get(), std::string_view(text.constData(), text.size()));

    const int h = metrics().height();
    // Each line sits one font height plus 2 pixels below the previous one.
    const int lineStep = h + 2;
    const QImage image = pixels();
    for (int i = 0; i < lines.size(); ++i) {
        const QRect band(0, start.y() + i * lineStep, image.width(), h);
        const QRect ink = inkBounds(image, band);
        if (lines[i].isEmpty()) {
            QVERIFY2(ink.isEmpty(), qPrintable(QStringLiteral("line %1 should be empty").arg(i)));
            continue;
        }
        QVERIFY2(!ink.isEmpty(), qPrintable(QStringLiteral("line %1 has no ink").arg(i)));
        QVERIFY(ink.left() >= start.x());
        // Ink may run up to 2 pixels past the measured advance, allowing for glyphs that overhang
        // their advance.
        QVERIFY(ink.right() < start.x() + metrics().horizontalAdvance(lines[i]) + 2);
    }
    const int below = start.y() + lines.size() * lineStep;
    // No ink below the last expected line, so a final line end draws no extra line.
    QVERIFY(inkBounds(image, QRect(0, below, image.width(), image.height() - below)).isEmpty());

    // After a final line end the position returns to the start column one line step below the last
    // line; "ab\r\n" from (10,10) leaves (10, 10 + h + 2). Otherwise it stays on the last line,
    // just after its advance.
    const QPoint expected = endsWithLineEnd
        ? QPoint(start.x(), start.y() + lines.size() * lineStep)
        : QPoint(start.x() + metrics().horizontalAdvance(lines.last()), start.y() + (lines.size() - 1) * lineStep);
    QCOMPARE(canvas_->writePosition(), expected);
}

void TestDropCanvas::emptyTextDrawsNothing()
{
    EventCounter counter(QEvent::Paint);
    canvas_->show();
    // The filter is installed after show, so only paint events that arrive from this point on are
    // counted.
    canvas_->installEventFilter(&counter);
    setWritePosition(canvas_.get(), 7, 9);
    writeText(canvas_.get(), "");
    QCOMPARE(canvas_->writePosition(), QPoint(7, 9));
    // Writing nothing must neither move the position nor deliver a paint event to the canvas.
    QCOMPARE(counter.count, 0);
    QVERIFY(inkBounds(pixels()).isEmpty());
}

void TestDropCanvas::backgroundOfTextIsTransparent()
{
    writeText(canvas_.get(), "W"_gbk);
    const QImage first = pixels();
    setWritePosition(canvas_.get(), 0, 0);
    // The second write lands on the first; if its background were painted, pixels of the "W" would
    // turn darker.
    writeText(canvas_.get(), "."_gbk);
    const QImage both = pixels();
    // Checks only the top-left 60 by 60 pixels, enough to cover both glyphs at the 43-pixel font.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            QVERIFY(qGray(both.pixel(x, y)) >= qGray(first.pixel(x, y)));
}

void TestDropCanvas::clearClearsEverything()
{
    setWritePosition(canvas_.get(), 40, 300);
    writeText(canvas_.get(), "a\r\nb"_gbk);
    QVERIFY(!inkBounds(pixels()).isEmpty());
    QVERIFY(canvas_->writePosition() != QPoint(0, 0));
    clearCanvas(canvas_.get());
    QVERIFY(inkBounds(pixels()).isEmpty());
    // A clear also resets the write position to the top-left corner.
    QCOMPARE(canvas_->writePosition(), QPoint(0, 0));
    // A write after the clear starts at the corner.
    writeText(canvas_.get(), "abc"_gbk);
    QCOMPARE(canvas_->writePosition(), QPoint(metrics().horizontalAdvance(QStringLiteral("abc")), 0));
    const QRect ink = inkBounds(pixels());
    QVERIFY2(ink.left() < 5 && ink.top() < metrics().height(), qPrintable(QStringLiteral("%1,%2").arg(ink.left()).arg(ink.top())));
}

void TestDropCanvas::drawingIsRetainedAcrossRepaints()
{
    canvas_->show();
    clearCanvas(canvas_.get());
    setWritePosition(canvas_.get(), 10, 10);
    setCanvasFontSize(canvas_.get(), 10);
    writeText(canvas_.get(), "答对：3\r\n跳过：1"_gbk);
    const QImage summary = pixels();
    QVERIFY(!inkBounds(summary).isEmpty());

    // Minimised and restored, or covered and uncovered: the summary comes back.
    canvas_->hide();
    canvas_->show();
    canvas_->repaint();
    // The grab after hiding, showing and repainting must match the earlier grab exactly, so
    // written text survives a full repaint.
    QCOMPARE(pixels(), summary);
}

void TestDropCanvas::drawingIsOnScreenWhenTheCallReturns()
{
    canvas_->show();
    QVERIFY(QTest::qWaitForWindowExposed(canvas_.get()));
    QCoreApplication::processEvents();
    const ServerPixels screen;
    // Reads the window from the display server, not from grab(), so it shows what actually reached
    // the screen.
    QVERIFY(inkBounds(screen.pixels(*canvas_)).isEmpty());

    // Nothing runs in the program until the screen is read: no event is
    // handled and nothing more is sent.
    setWritePosition(canvas_.get(), 20, 20);
    writeText(canvas_.get(), "字"_gbk);
    const QRect written = inkBounds(screen.pixels(*canvas_));
    QVERIFY(!written.isEmpty());
    // The screen's ink box must match the canvas's own rendering, so nothing was drawn at a
    // different place.
    QCOMPARE(written, inkBounds(pixels()));
    clearCanvas(canvas_.get());
    // A clear must reach the screen before it returns, just as a write does.
    QVERIFY(inkBounds(screen.pixels(*canvas_)).isEmpty());
}

void TestDropCanvas::anExposedWindowShowsWhatWasDrawn()
{
    const ServerPixels screen;
    // ServerPixels reports whether it can read the screen; the test skips when it cannot.
    if (!screen.usable())
        QSKIP("needs an X server");
    canvas_->show();
    QVERIFY(QTest::qWaitForWindowExposed(canvas_.get()));
    QCoreApplication::processEvents();
    setWritePosition(canvas_.get(), 20, 20);
    writeText(canvas_.get(), "字"_gbk);
    setWritePosition(canvas_.get(), 120, 300);
    writeText(canvas_.get(), "画"_gbk);
    const QImage drawn = pixels();
    // Before any exposure, the screen must already hold both characters exactly as grab() renders
    // them.
    QVERIFY(sameColours(screen.pixels(*canvas_), drawn));

    EventCounter exposures(QEvent::Expose);
    // Expose events go to the window handle, not the widget, so the counter is installed there.
    canvas_->windowHandle()->installEventFilter(&exposures);
    screen.expose(*canvas_);
    // QTRY_VERIFY keeps processing events until the exposure arrives or it times out.
    QTRY_VERIFY(exposures.count > 0);
    // What the window sends for the exposure has reached the server once a
    // round trip of its own connection has.
    QCoreApplication::processEvents();
    // grabWindow makes a request on the program's own connection and must return an image.
    QVERIFY(!canvas_->screen()->grabWindow(canvas_->winId()).isNull());
    QVERIFY(sameColours(screen.pixels(*canvas_), pixels()));
}

void TestDropCanvas::fontSizeAppliesToLaterTextOnly()
{
    writeText(canvas_.get(), "W"_gbk);
    const QRect bigBefore = inkBounds(pixels());
    setCanvasFontSize(canvas_.get(), 10);
    // Changing the size does not redraw text already on the canvas.
    QCOMPARE(inkBounds(pixels()), bigBefore);

    setWritePosition(canvas_.get(), 0, 200);
    writeText(canvas_.get(), "W"_gbk);
    const QRect small = inkBounds(pixels(), QRect(0, 200, 272, 100));
    // The 10-point "W" must be under half the height of the 43-pixel one.
    QVERIFY(small.height() * 2 < bigBefore.height());
    // The font's pixel size comes from pixelHeightForPoints at the canvas's own vertical logical
    // dpi, so it varies with the screen.
    QCOMPARE(canvas_->drawingFont().pixelSize(), pixelHeightForPoints(10, canvas_->logicalDpiY()));

    setCanvasFontSize(canvas_.get(), 32);
    QCOMPARE(canvas_->drawingFont().pixelSize(), pixelHeightForPoints(32, canvas_->logicalDpiY()));
    QCOMPARE(canvas_->drawingFont().weight(), QFont::Normal);
}

void TestDropCanvas::pointsToPixels_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixels");

    // Every row agrees with points times dpi divided by 72, rounded to the nearest integer: 32 ×
    // 96 / 72 = 42.67 gives 43.
    QTest::newRow("the game's 32 points") << 32 << 96 << 43;
    QTest::newRow("the summary's 10 points") << 10 << 96 << 13;
    QTest::newRow("exact") << 9 << 96 << 12;
    // 3 × 84 / 72 = 3.5 exactly, so this row and the next fix how a half rounds in both signs.
    QTest::newRow("half rounds up") << 3 << 84 << 4;
    QTest::newRow("negative half rounds away from zero") << -3 << 84 << -4;
    QTest::newRow("below half rounds down") << 1 << 96 << 1;
    QTest::newRow("high resolution") << 32 << 144 << 64;
}

void TestDropCanvas::pointsToPixels()
{
    QFETCH(int, points);
    QFETCH(int, dpi);
    QFETCH(int, pixels);
    QCOMPARE(pixelHeightForPoints(points, dpi), pixels);
}

void TestDropCanvas::sizeIgnoresTheFont()
{
    for (int points : {32, 10, 72}) {
        setCanvasFontSize(canvas_.get(), points);
        writeText(canvas_.get(), "字\r\n"_gbk);
        // The reported width and height stay those set in init whatever font size is used or text
        // is written.
        QCOMPARE(getControlWidth(canvas_.get()), 272);
        QCOMPARE(getControlHeight(canvas_.get()), 472);
    }
}

void TestDropCanvas::describesWhatItShows_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("descriptions");
    const QString character = QStringLiteral("字");
    // Twenty identical strings stand for the frames of one falling character.
    const QStringList falling(20, character);
    QTest::newRow("one character over twenty frames") << falling << QStringList{character};
    QTest::newRow("a new character") << falling + QStringList(20, QStringLiteral("水"))
                                     << QStringList{character, QStringLiteral("水")};
    // A summary holding a line end must be described with its line end kept.
    const QString summary = QStringLiteral("本次游戏结束,你的成绩如下\r\n答对:0个字 | 跳过:0个字");
    QTest::newRow("the summary after a character") << falling + QStringList{summary}
                                                   << QStringList{character, summary};
    QTest::newRow("nothing written") << QStringList() << QStringList();
}

void TestDropCanvas::describesWhatItShows()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, descriptions);
    // Each frame of a fall clears the canvas and writes its text again; a
    // screen reader is told of every change of the description, so it changes
    // with the text and not with the frames.
    QStringList seen;
    const auto look = [&] {
        const QString now = canvas_->accessibleDescription();
        // Empty descriptions are skipped until something has been seen, and only changes are
        // appended; the expected lists hold no empty entry, so a clear must leave the description
        // unchanged.
        if (!now.isEmpty() || !seen.isEmpty())
            if (seen.isEmpty() || seen.back() != now)
                seen.append(now);
    };
    for (const QString& text : frames) {
        clearCanvas(canvas_.get());
        look();
        // Each frame is converted back to GBK, since writeText takes the canvas's byte encoding.
        writeText(canvas_.get(), gbkFromQString(text));
        look();
    }
    clearCanvas(canvas_.get());
    look();
    QCOMPARE(seen, descriptions);
}


// The text drawn straight onto black, line by line, clipped to each line's box
// as the canvas clips it: what one write shows.
static QImage drawnDirectly(const QFont& font, QSize size, const std::vector<std::pair<QPoint, Text>>& writes)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font);
    // Clip margin grows with the font: a 48-pixel-high font gives 2 + 12 = 14 pixels on each side.
    const int margin = 2 + metrics.height() / 4;
    for (const auto& [at, text] : writes) {
        int y = at.y();
        // splitCanvasLines gives each line's bytes and whether a line end follows, the same split
        // the canvas uses.
        for (const CanvasLine& line : splitCanvasLines(text)) {
            const QString lineText = unicode(Text(line.bytes));
            if (!lineText.isEmpty()) {
                const QRect cell(at.x(), y, metrics.horizontalAdvance(lineText), metrics.height());
                // Clips to the union of the advance cell and the glyph bounding box at the
                // baseline, widened by the margin, so the reference is cut off where a write by
                // the canvas is.
                painter.setClipRect((cell | metrics.boundingRect(lineText).translated(at.x(), y + metrics.ascent()))
                                        .adjusted(-margin, -margin, margin, margin));
                painter.drawText(QPoint(at.x(), y + metrics.ascent()), lineText);
            }
            // An empty line draws nothing but still moves down a line step when a line end follows
            // it.
            if (line.lineEndFollows)
                y += metrics.height() + 2;
        }
    }
    // Format_RGB32 matches the conversion the comparison applies to the grab.
    return image;
}

void TestDropCanvas::repeatedWritesDrawTheSamePixelsAsOneWrite()
{
    // A fall writes one character frame after frame, the summary is written
    // once; each frame must look as if the text were drawn for the first time,
    // on black and over earlier ink, wherever it lands.
    const Text summary = "本次游戏结束,你的成绩如下\r\n答对:3个字 | 跳过:4个字"_gbk;
    for (const Text& text : {"汉"_gbk, summary}) {
        // The positions cover a one-pixel shift, text hanging off the top-left, and text running
        // past the bottom-right edge.
        for (const QPoint at : {QPoint(30, 100), QPoint(31, 101), QPoint(-7, -9), QPoint(250, 460)}) {
            clearCanvas(canvas_.get());
            setWritePosition(canvas_.get(), at.x(), at.y());
            writeText(canvas_.get(), text);
            // The second write is offset by (5,3) so it overlaps the first, testing drawing over
            // earlier ink.
            const QPoint over = at + QPoint(5, 3);
            setWritePosition(canvas_.get(), over.x(), over.y());
            writeText(canvas_.get(), text);
            const QImage expected = drawnDirectly(canvas_->drawingFont(), canvas_->size(), {{at, text}, {over, text}});
            // The grab is converted so both sides share a pixel format before the exact
            // comparison.
            QCOMPARE(pixels().convertToFormat(QImage::Format_RGB32), expected);
        }
    }
}

QTEST_MAIN(TestDropCanvas)
#include "test_drop_canvas.moc"
