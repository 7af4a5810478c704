// The drop canvas 画板1 and its drawing operations.
#pragma once

#include <QWidget>

#include "text/text_ops.h"

class DropCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DropCanvas(QWidget* parent = nullptr);
};

void clearCanvas(DropCanvas* canvas);
void setWritePosition(DropCanvas* canvas, int x, int y);
void writeText(DropCanvas* canvas, std::string_view text);
void setCanvasFontSize(DropCanvas* canvas, int points);
int getControlWidth(const QWidget* control);
int getControlHeight(const QWidget* control);
