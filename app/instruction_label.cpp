#include "instruction_label.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

InstructionLabel::InstructionLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

qreal InstructionLabel::lineStep() const
{
    const QFontInfo info(font());
    return std::ceil(info.pixelSize() * 4.0 / 3.0);
}

void InstructionLabel::paintEvent(QPaintEvent* /*event*/)
{
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WordWrap);
    QTextLayout layout(text(), font());
    layout.setTextOption(option);
    const qreal step = lineStep();
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        // The glyphs sit in the middle of their step, so the face's extra
        // height above and below is what the closer spacing gives up.
        line.setPosition(QPointF(0, lines * step + (step - line.height()) / 2));
        ++lines;
    }
    layout.endLayout();
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(0, 0));
}
