// The answer box. It holds at most two GBK bytes of committed text,
// so one double-byte character; a composition in progress is not content.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QPointer>

#include "app/answer_composition.h"

class ParentLook;
class QMenu;

// The longest run of whole characters at the start of `input` that GBK can
// encode and whose GBK bytes fit in `byteBudget`. It ends before the first
// character without a GBK code, so such a character is never taken.
QString answerInputThatFits(const QString& input, int byteBudget);

class AnswerBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int maxBytes = 2;

    explicit AnswerBox(QWidget* parent = nullptr);

    // Raises contentChanged once. A box that already holds `text` is left
    // alone, and emptying leaves the input method's composition as it is:
    // setText(), clear() and selectAll() would commit or reset it.
    void replaceContent(const QString& text);
    // Ends the composition in progress: the input method is reset, which
    // also clears Qt's memory of its last pre-edit, and the box shows no
    // pre-edit. Some input methods commit their text as they reset, so a
    // caller that must not keep it empties the box afterwards.
    void dropComposition();

signals:
    void contentChanged();

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Bytes still free once `length` characters from `start` are gone.
    int bytesLeftWithout(int start, int length) const;
    void pasteWhatFits(QClipboard::Mode mode);
    bool refusesMenuPaste(const QString& input, int cursor);
    void deleteCommittedText();

    bool changingByProgram_ = false;
    AnswerComposition composition_;
    // The box paints over it; its rounded corners let it through.
    ParentLook* parentLook_;
    // The context menu while it is open, and whether its Paste was refused.
    QPointer<QMenu> contextMenu_;
    bool menuPasteRefused_ = false;
};
