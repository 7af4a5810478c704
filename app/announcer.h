// What a screen reader says while the game is played.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <string_view>

class QWidget;

// Screen readers such as Orca speak the changes of the object that holds the
// keyboard focus and drop those of other objects. During a game that is the
// answer box, so news goes out as a change of its accessible description,
// which the reader speaks at once. News given within one pass of event
// processing goes out as one change: a reader that interrupts itself for each
// change would otherwise cut a skipped character's pinyin short with the next
// character. A reader presents an object that receives the focus with its
// description, so news that comes with the focus is told by that alone.
class Announcer : public QObject {
    Q_OBJECT
public:
    explicit Announcer(QWidget* carrier);

    void announce(const QString& news);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendSoon();
    void sendPending();

    QPointer<QWidget> carrier_;
    QStringList pending_;
    bool sendPosted_ = false;
    bool focusArrived_ = false;
};

// A GBK text as news: its lines, without lines of hyphens, which only rule
// off the record's entries.
void announce(Announcer* announcer, std::string_view text);
