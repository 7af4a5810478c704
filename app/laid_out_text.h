// A text as the canvas writes it: its lines in Unicode with their inked boxes
// in a font, and all of them drawn once on black at a scale. The falling
// character is written again every frame; laid out once, it is converted,
// measured and drawn once.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QPainter;

// One line of a text as the canvas lays it out.
struct CanvasLine {
    std::string_view bytes;
    bool lineEndFollows = false;
};

// CR or LF ends a line; an LF right after it belongs to the same line end, so
// CR LF and LF LF end one line, LF CR and CR CR two. A final line end starts no
// empty line.
std::vector<CanvasLine> splitCanvasLines(std::string_view text);

class LaidOutText {
public:
    // Whether the text is laid out in this font at this scale.
    bool holds(std::string_view text, const QFont& font, qreal scale) const;
    // Lays the GBK text out in the font and draws it on black in an image of
    // the format at the scale.
    void layOut(std::string_view text, const QFont& font, qreal scale, QImage::Format format);
    // Draws the lines with the write position on the pixel `at` of the
    // painter's device, which has the scale laid out for.
    void draw(QPainter& painter, QPoint at) const;

    // The write position after the text, relative to where it started.
    QPoint end() const { return end_; }
    // All the lines' boxes in pixels, relative to the write position's pixel.
    const QRect& pixelBox() const { return pixelBox_; }
    // pixelBox() with the text drawn on black.
    const QImage& pixels() const { return pixels_; }
    // Where pixels() is not black, relative as pixelBox().
    const QRect& lit() const { return lit_; }
    // The whole text in Unicode.
    const QString& unicode() const { return unicode_; }

private:
    struct Line {
        QString unicode;
        QRect box;   // the inked box, margin included, relative to the write position
        bool lineEndFollows = false;
    };

    std::string text_;
    QFont font_;
    qreal scale_ = 0;
    std::vector<Line> lines_;
    int lineAscent_ = 0;
    int lineHeight_ = 0;
    QPoint end_;
    QRect pixelBox_;
    QImage pixels_;
    QRect lit_;
    QString unicode_;
};
