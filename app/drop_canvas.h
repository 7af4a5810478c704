// The drop canvas and its drawing operations.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWindow>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "app/x11_put.h"
#include "text/text_ops.h"

// Black, with white text on a transparent background. What is drawn is kept in
// an image of the canvas's size in the screen's own pixels, so a repaint shows
// it again (the summary of a finished game survives being covered or
// minimised) and text is drawn as sharp as Qt draws it at any scale. Places and
// sizes the game sees stay in Qt's logical pixels.
class QPainter;

class DropCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DropCanvas(QWidget* parent = nullptr);

    void clear();
    void setWritePosition(QPoint position) { writePosition_ = position; }
    QPoint writePosition() const { return writePosition_; }
    void write(std::string_view text);
    void setFontPixelHeight(int pixels);
    const QFont& drawingFont() const { return font_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A text's lines as Unicode, with their inked boxes in the current font.
    struct LaidOutLine {
        QString unicode;
        QRect box;   // the inked box, margin included, relative to the write position
        bool lineEndFollows = false;
    };
    // The image in the screen's pixels for the canvas's size and scale, what
    // it held kept.
    void fitImage();
    void layOut(std::string_view text);
    enum class Pixels { AsDrawn, AllBlack };
    // Puts an area of the image (in its pixels) on the screen before
    // returning; an area the image holds all black can go as a fill.
    void showNow(const QRect& area, Pixels content = Pixels::AsDrawn);
    // Draws the lines with the write position on the image pixel `at`.
    void drawLaidOutLines(QPainter& painter, QPoint at) const;

    // Pixels of the image below are the screen's; rectangles named so are in them.
    QImage image_;
    QRect inked_;   // where was drawn since the last clear: all that a clear must repaint
    QFont font_;
    QPoint writePosition_;
    std::string laidOutText_;
    QFont laidOutFont_;
    qreal laidOutScale_ = 0;
    std::vector<LaidOutLine> laidOutLines_;
    QPoint laidOutEnd_;     // the write position after the text, relative
    QRect laidOutPixelBox_; // all the lines' boxes in pixels, relative to the write position's pixel
    QImage laidOutPixels_;  // laidOutPixelBox_ with the text drawn on black
    QRect laidOutLit_;      // where laidOutPixels_ is not black, relative as laidOutPixelBox_
    QString laidOutDescription_;
    int lineAscent_ = 0;
    int lineHeight_ = 0;
    X11Put put_;
    QPointer<QWindow> exposures_;   // the window whose exposures the canvas watches
    QRect behindStore_;   // what the window's backing store does not hold yet, in pixels
};

// One line of a text as the canvas lays it out.
struct CanvasLine {
    std::string_view bytes;
    bool lineEndFollows = false;
};

// CR or LF ends a line; an LF right after it belongs to the same line end, so
// CR LF and LF LF end one line, LF CR and CR CR two. A final line end starts no
// empty line.
std::vector<CanvasLine> splitCanvasLines(std::string_view text);
// Points to pixels at a vertical resolution, halves rounded away from zero.
int pixelHeightForPoints(int points, int dotsPerInch);

void clearCanvas(DropCanvas* canvas);
void setWritePosition(DropCanvas* canvas, int x, int y);
void writeText(DropCanvas* canvas, std::string_view text);
void setCanvasFontSize(DropCanvas* canvas, int points);
int getControlWidth(const QWidget* control);
int getControlHeight(const QWidget* control);
