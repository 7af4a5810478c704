// The record box: the multi-line record. Lines are "\r\n"-separated in the game's
// texts and paragraphs in the widget.
#pragma once

#include <QPlainTextEdit>

class RecordBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RecordBox(QWidget* parent = nullptr);

    QString content() const;
    // Raises contentChanged once, however Qt reports the change.
    void replaceContent(const QString& text);
    // The first line alone: a long record's heading is rewritten after every
    // answer, and resetting the whole document each time would cost a frame.
    QString firstLine() const;
    // Raises contentChanged once; the rest of the record stays untouched.
    void replaceFirstLine(const QString& text);
    // Caret to the end, scrolled into view, then the text inserted there as an
    // edit that cannot be undone.
    void appendAtEnd(const QString& text);

signals:
    void contentChanged();

protected:
    bool event(QEvent* event) override;

private:
    void keepFrameWhole();

    bool changingByProgram_ = false;
};
