#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

#include "app/announcer.h"
#include "app/qt_text.h"
#include "text/gbk.h"

class TestAnnouncer : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        carrier_ = std::make_unique<QWidget>();
        announcer_ = new Announcer(carrier_.get());
    }

    void cleanup() { carrier_.reset(); }

    void newsOfOnePassIsOneChange_data()
    {
        QTest::addColumn<QStringList>("news");
        QTest::addColumn<QString>("description");
        QTest::newRow("a falling character") << QStringList{QStringLiteral("字")} << QStringLiteral("字");
        QTest::newRow("a skip entry and the next character, the entry's rule left out")
            << QStringList{QStringLiteral("\r\n汉字：【字】\r\n结果：跳过\r\n拼音：zi\r\n------------------------------"),
                           QStringLiteral("水")}
            << QStringLiteral("汉字：【字】\n结果：跳过\n拼音：zi\n水");
        QTest::newRow("the summary, its lines kept")
            << QStringList{QStringLiteral("本次游戏结束,你的成绩如下\r\n答对:1个字 | 跳过:0个字")}
            << QStringLiteral("本次游戏结束,你的成绩如下\n答对:1个字 | 跳过:0个字");
        QTest::newRow("empty news") << QStringList{QString()} << QString();
    }

    void newsOfOnePassIsOneChange()
    {
        QFETCH(QStringList, news);
        QFETCH(QString, description);
        // A screen reader speaks each piece of news as it comes: the news of
        // one event pass goes out together, once the pass is over.
        QSignalSpy told(announcer_, &Announcer::told);
        for (const QString& text : news)
            announce(announcer_, gbkFromQString(text));
        QCOMPARE(told.count(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(told.count(), description.isEmpty() ? 0 : 1);
        if (!description.isEmpty())
            QCOMPARE(told.at(0).at(0).toString(), description);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Qt's announcement carries the news: the box's description, which a
        // reader presents when the focus comes back to the box, stays empty.
        QCOMPARE(carrier_->accessibleDescription(), QString());
#else
        // Without the bridge's connection, as here, Qt's own change event
        // carries the news: it stands a while in the description, where a
        // reader reads it, then a reader that later presents the box does
        // not hear it again.
        QCOMPARE(carrier_->accessibleDescription(), description);
        QTRY_COMPARE(carrier_->accessibleDescription(), QString());
#endif
    }

    void repeatedNewsIsToldAgain()
    {
        QSignalSpy told(announcer_, &Announcer::told);
        for (int i = 0; i < 3; ++i) {
            announce(announcer_, "答对"_gbk);
            QCoreApplication::processEvents();
        }
        QCOMPARE(told.count(), 3);
    }

private:
    std::unique_ptr<QWidget> carrier_;
    Announcer* announcer_ = nullptr;
};

QTEST_MAIN(TestAnnouncer)
#include "test_announcer.moc"
