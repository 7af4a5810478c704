// The record box: the game's record, a heading line with the lines of each
// answer and skip appended below it. The game's texts end lines with "\r\n".
// In the widget a content set whole is a paragraph per line, and appended
// lines share paragraphs, ended inside them by line separators (the heading
// stays a paragraph of its own); every line end comes back as "\r\n".
#pragma once

#include <QPlainTextEdit>
#include <QPointer>

class QWindow;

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
    // Follows the screen of the window the box is in; a new screen may have
    // another scale.
    void watchScreen();
    void keepFrameWhole();

    bool changingByProgram_ = false;
    QPointer<QWindow> watchedWindow_;
};
