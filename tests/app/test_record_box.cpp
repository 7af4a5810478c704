// The record box on screens of two scales: at a scale that is not whole its
// text area keeps one logical pixel off the frame's right and bottom lines,
// from the first show and after the window moves to another screen. Played on
// Qt's offscreen platform with two screens, at scales 1 and 1.25.
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

#include "app/record_box.h"

namespace {

constexpr int baseDpi = 96;

QJsonObject screenAt(const QString& name, int x, qreal scale)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("x"), x},
                       {QStringLiteral("y"), 0},
                       {QStringLiteral("width"), 800},
                       {QStringLiteral("height"), 600},
                       {QStringLiteral("logicalDpi"), qRound(baseDpi * scale)},
                       {QStringLiteral("logicalBaseDpi"), baseDpi}};
}

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// What the box's text area keeps off the inside of its frame on each side.
QMargins textAreaMargins(const RecordBox& box)
{
    const QRect inside = box.contentsRect();
    const QRect textArea = box.viewport()->geometry();
    return QMargins(textArea.left() - inside.left(), textArea.top() - inside.top(),
                    inside.right() - textArea.right(), inside.bottom() - textArea.bottom());
}

// The box's frame is whole when its text area keeps this much off the right
// and bottom.
QMargins wholeFrameMargins(qreal scale)
{
    const int margin = scale == std::floor(scale) ? 0 : 1;
    return QMargins(0, 0, margin, margin);
}

} // namespace

class TestRecordBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(screenNamed(QStringLiteral("whole")) != nullptr);
        QVERIFY(screenNamed(QStringLiteral("fractional")) != nullptr);
        QCOMPARE(screenNamed(QStringLiteral("fractional"))->devicePixelRatio(), 1.25);
    }

    void textAreaKeepsTheFrameWhole_data()
    {
        QTest::addColumn<QString>("shownOn");
        QTest::addColumn<QString>("movedTo");

        QTest::newRow("shown at scale 1") << QStringLiteral("whole") << QString();
        QTest::newRow("shown at scale 1.25") << QStringLiteral("fractional") << QString();
        QTest::newRow("moved from scale 1 to 1.25") << QStringLiteral("whole") << QStringLiteral("fractional");
        QTest::newRow("moved from scale 1.25 to 1") << QStringLiteral("fractional") << QStringLiteral("whole");
    }

    void textAreaKeepsTheFrameWhole()
    {
        QFETCH(QString, shownOn);
        QFETCH(QString, movedTo);

        QWidget window;
        auto* box = new RecordBox;
        (new QVBoxLayout(&window))->addWidget(box);
        window.resize(300, 200);
        window.setScreen(screenNamed(shownOn));
        window.move(screenNamed(shownOn)->geometry().topLeft() + QPoint(20, 20));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(box->devicePixelRatioF(), screenNamed(shownOn)->devicePixelRatio());
        QCOMPARE(textAreaMargins(*box), wholeFrameMargins(box->devicePixelRatioF()));
        if (movedTo.isEmpty())
            return;

        window.windowHandle()->setScreen(screenNamed(movedTo));
        QCOMPARE(box->devicePixelRatioF(), screenNamed(movedTo)->devicePixelRatio());
        QCOMPARE(textAreaMargins(*box), wholeFrameMargins(box->devicePixelRatioF()));
    }
};

int main(int argc, char** argv)
{
    // Platform arguments are split at colons, and a Windows path has one
    // after its drive: the file is made in the working folder and named
    // without a path.
    QTemporaryFile screens(QStringLiteral("record_box_screens_XXXXXX.json"));
    if (!screens.open())
        return 1;
    const QJsonObject configuration{
        {QStringLiteral("screens"),
         QJsonArray{screenAt(QStringLiteral("whole"), 0, 1), screenAt(QStringLiteral("fractional"), 800, 1.25)}}};
    screens.write(QJsonDocument(configuration).toJson());
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(QFileInfo(screens.fileName()).fileName()));
    QApplication application(argc, argv);
    TestRecordBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_record_box.moc"
