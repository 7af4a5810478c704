// What a screen reader says while the game is played.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <string_view>

class QWidget;

// Screen readers such as Orca speak the changes of the object that holds the
// keyboard focus and drop those of other objects. During a game that is the
// answer box, so news goes out as a change of its accessible description,
// which the reader speaks at once. The description itself stays empty where
// the change can be sent with its text alone: a reader presents an object
// that receives the focus with its description, and would otherwise say the
// news a second time, or an old one, when the focus comes back to the box.
// Where only Qt's own change event can carry it, the description holds the
// news for a second and is empty again afterwards: Orca 47 handles only the
// last of the changes of one object still waiting in its queue. News
// given within one pass of event processing goes out as one change: a reader
// that interrupts itself for each change would otherwise cut a skipped
// character's pinyin short with the next character.
class Announcer : public QObject {
    Q_OBJECT
public:
    // How long the description holds news that Qt's own event carries.
    static constexpr int holdMs = 1000;

    explicit Announcer(QWidget* carrier);

    void announce(const QString& news);

signals:
    // The news of one pass as it goes out.
    void told(const QString& news);

private:
    void sendPending();

    QPointer<QWidget> carrier_;
    QStringList pending_;
    QTimer takeBack_;
};

// A GBK text as news: its lines, without lines of hyphens, which only rule
// off the record's entries.
void announce(Announcer* announcer, std::string_view text);
