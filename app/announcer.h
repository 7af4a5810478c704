// What a screen reader says while the game is played.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

#include <string_view>

class QWidget;

// Screen readers such as Orca speak the changes of the object that holds the
// keyboard focus and drop those of other objects. During a game that is the
// answer box, and the game's news goes out from it. From Qt 6.8 on it is an
// announcement, Qt's own event for text that is spoken and not shown, which
// Qt's AT-SPI bridge sends with its text. Before 6.8 it is a change of the
// box's accessible description, sent with its text on the bridge's
// connection (bridge_description_change.h), where the box's description
// itself stays empty: a reader presents an object that receives the focus
// with its description, and would otherwise say the news a second time, or
// an old one, when the focus comes back to the box. Where only Qt's own
// change event can carry it, the description holds the news for a second and
// is empty again afterwards. News given within one pass of event processing
// goes out as one piece: a reader that interrupts itself for each would
// otherwise cut a skipped character's pinyin short with the next character.
class Announcer : public QObject {
    Q_OBJECT
public:
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // How long the description holds news that Qt's own change event carries.
    static constexpr int holdMs = 1000;
#endif

    explicit Announcer(QWidget* carrier);

    void announce(const QString& news);

signals:
    // The news of one pass as it goes out.
    void told(const QString& news);

private:
    void sendPending();

    QPointer<QWidget> carrier_;
    QStringList pending_;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QTimer takeBack_;
#endif
};

// A GBK text as news: its lines, without lines of hyphens, which only rule
// off the record's entries.
void announce(Announcer* announcer, std::string_view text);
