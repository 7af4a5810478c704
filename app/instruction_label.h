// The instruction label: two word-wrapped lines in a label 32 pixels high.
#pragma once

#include <QLabel>

// CJK faces carry a line height of about 1.45 em, so two lines of 12-pixel
// text need 36 pixels; this label sets its lines 4/3 em apart instead, which
// keeps both whole in its 32 pixels at any scale.
class InstructionLabel : public QLabel {
    Q_OBJECT
public:
    explicit InstructionLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The distance between two baselines for the label's font.
    qreal lineStep() const;
};
