// The drop canvas and its drawing operations.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <string_view>

#include "app/canvas_output.h"
#include "app/laid_out_text.h"

// Black, with white text on a transparent background. What is drawn is kept in
// an image of the canvas's size in the screen's own pixels, so a repaint shows
// it again (the summary of a finished game survives being covered or
// minimised) and text is drawn as sharp as Qt draws it at any scale. Places and
// sizes the game sees stay in Qt's logical pixels.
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

private:
    // The image in the screen's pixels for the canvas's size and scale, what
    // it held kept.
    void fitImage();

    // Pixels of the image below are the screen's; rectangles named so are in them.
    QImage image_;
    QRect inked_;   // where was drawn since the last clear: all that a clear must repaint
    QFont font_;
    QPoint writePosition_;
    LaidOutText laidOut_;   // the text written last
    CanvasOutput output_;
};

// Points to pixels at a vertical resolution, halves rounded away from zero.
int pixelHeightForPoints(int points, int dotsPerInch);

void clearCanvas(DropCanvas* canvas);
void setWritePosition(DropCanvas* canvas, int x, int y);
void writeText(DropCanvas* canvas, std::string_view text);
void setCanvasFontSize(DropCanvas* canvas, int points);
