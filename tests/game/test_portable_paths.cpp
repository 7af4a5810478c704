// The game's fast paths lean on Qt's insides: the wait between frames runs
// GLib's iteration in place of Qt's GLib dispatcher, the canvas puts its
// pixels on the X11 window over Qt's connection, and Qt's X11 backing store
// starts without shared memory (QT_XCB_NO_MITSHM). Each has a switch back to
// the portable path (QT_NO_GLIB=1: Qt's own dispatcher and its event
// processing; TYPING_GAME_NO_X11_PUT=1: the backing store;
// TYPING_GAME_MITSHM=1: the store in shared memory, as Qt starts by default).
// A whole scripted game is played in a child process on each path, on an X
// server, and what the player sees must not differ: the characters, the
// canvas's pixels as the X server holds them at every frame and after the
// summary, the counts and the record. The wait is played on the system's
// clock, whose times vary from run to run: there the answer's time in the
// record and the summary's two lines of times are left out. The canvas is
// played on a virtual clock as well, where nothing is left out. Each child
// also reports which paths ran, seen from outside the product.
#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTest>
#include <QtMath>

#include <cstring>
#include <map>
#include <memory>

#include "platform/timestamp_counter.h"
#include "program/run_program.h"
#include "support/game_player.h"
#include "support/server_pixels.h"
#include "text/gbk.h"

namespace {

// The report's lines that say which path ran; the others must match the fast path's.
const QString pathPrefix = QStringLiteral("path ");

// A child plays on the system's tick source (real time: the record's times
// vary) or on a virtual clock (every figure fixed).
const QString realClock = QStringLiteral("real");
const QString virtualClock = QStringLiteral("virtual");

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString pixelHash(const QImage& image, int rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < std::min(rows, image.height()); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return QString::fromLatin1(hash.result().toHex());
}

QStringList paths(bool glibDispatcher, bool timerDescriptor, bool storeHoldsCanvas, bool storeSharesMemory = false)
{
    return {pathPrefix + QStringLiteral("GLib dispatcher ") + yesNo(glibDispatcher),
            pathPrefix + QStringLiteral("wait woken by a timer descriptor ") + yesNo(timerDescriptor),
            pathPrefix + QStringLiteral("backing store holds the canvas ") + yesNo(storeHoldsCanvas),
            pathPrefix + QStringLiteral("backing store in shared memory ") + yesNo(storeSharesMemory)};
}

// Sees every wait of the game's paced delay before handing it to the source
// that really waits (the system's or a virtual clock).
class WatchedSource final : public TickSource {
public:
    explicit WatchedSource(TickSource& inner) : inner_(inner) { setTickSource(this); }
    ~WatchedSource() override { setTickSource(nullptr); }
    WatchedSource(const WatchedSource&) = delete;
    WatchedSource& operator=(const WatchedSource&) = delete;

    std::function<void()> beforeWait;

    std::uint32_t now() override { return inner_.now(); }
    bool waitUntil(std::uint32_t tick, bool handleEvents) override
    {
        if (beforeWait)
            beforeWait();
        return inner_.waitUntil(tick, handleEvents);
    }

private:
    TickSource& inner_;
};

// Whether Qt's dispatcher watches a timer descriptor for the application: the
// portable wait's wake-up, made the first time that wait runs.
bool waitWokeByTimerDescriptor()
{
    for (const QSocketNotifier* notifier :
         QCoreApplication::instance()->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
        const QString target = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(notifier->socket())).symLinkTarget();
        if (target.endsWith(QLatin1String("[timerfd]")))
            return true;
    }
    return false;
}

// Whether the window's backing store holds what the canvas shows: flushed over
// the canvas, the store's pixels reach the screen. Where the canvas puts its
// pixels on the window itself, the store falls behind until an exposure.
bool backingStoreHoldsTheCanvas(const ServerPixels& server)
{
    DropCanvas* canvas = player::controls().dropCanvas;
    QWidget* top = canvas->window();
    const QImage shown = server.pixels(*canvas);
    top->backingStore()->flush(QRect(canvas->mapTo(top, QPoint(0, 0)), canvas->size()), top->windowHandle());
    return server.pixels(*canvas) == shown && shown == canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether the window's backing store shares its pixels with the X server: the
// process maps memory shared and writable, at least as large as the window's
// pixels.
bool backingStoreSharesMemory(const QWidget& window)
{
    const qreal scale = window.devicePixelRatioF();
    const qulonglong windowBytes = qulonglong(qCeil(window.width() * scale)) * qCeil(window.height() * scale) * 4;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // start-end perms offset device inode [path]
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[1] != "rw-s")
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() == 2 && range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16) >= windowBytes)
            return true;
    }
    return false;
}

// Plays one game: three falls of fixed characters at the seeded positions;
// during the third frame of each, the first is answered by an input-method
// commit, the second skipped with Enter, and End pressed in the third. Prints
// the report on standard output.
int playScriptedGame(const QString& clock)
{
    using namespace player;
    const ServerPixels server;
    if (!server.usable()) {
        std::fprintf(stderr, "the game's pixels are read from an X server: run it on the xcb platform\n");
        return 1;
    }
    const bool onRealClock = clock == realClock;
    std::uint32_t counter = 0x2545F491;
    setTimestampCounterSource([&counter] { return counter = counter * 69069u + 1u; });
    std::unique_ptr<VirtualClock> virtualTime;
    if (!onRealClock)
        virtualTime = std::make_unique<VirtualClock>(1000);
    WatchedSource source(tickSource());
    gameState() = GameState();
    const std::unique_ptr<GameWindow> window = loadGameWindow(connectGameHandlers);
    if (!onRealClock)
        controls().speedTimer->blockSignals(true);   // the speed stays put while virtual time races
    gameWindow()->activateWindow();
    if (!QTest::qWaitForWindowActive(gameWindow())) {
        std::fprintf(stderr, "the game window did not become active\n");
        return 1;
    }

    QStringList report;
    int fall = 0;
    int lastDropY = 0;
    source.beforeWait = [&] {
        const GameState& state = gameState();
        if (state.dropY == lastDropY)
            return;   // a later wait of the same frame
        if (state.dropY < lastDropY)
            ++fall;
        lastDropY = state.dropY;
        const QImage shown = server.pixels(*controls().dropCanvas);
        report << QStringLiteral("fall %1 frame %2 %3 pixels %4")
                      .arg(fall)
                      .arg(state.dropY)
                      .arg(qStringFromGbk(state.currentChar), pixelHash(shown, shown.height()));
        if (state.dropY != 3)
            return;
        if (fall == 0) {
            auto* answer = new QInputMethodEvent;
            answer->setCommitString(qStringFromGbk(state.currentChar));
            QCoreApplication::postEvent(controls().answerBox, answer);
        } else {
            postKey(fall == 1 ? Qt::Key_Return : Qt::Key_End);
        }
    };
    clickStart();
    source.beforeWait = nullptr;

    const GameState& state = gameState();
    report << QStringLiteral("answered %1 skipped %2").arg(state.correctCount).arg(state.skippedCount);
    // On the real clock the summary's last two lines hold times: its pixels are
    // compared above them (the summary is written at y = 10).
    DropCanvas* canvas = controls().dropCanvas;
    const QImage summary = server.pixels(*canvas);
    const int lineStep = QFontMetrics(canvas->drawingFont()).height() + 2;
    const int summaryRows = onRealClock ? 10 + 2 * lineStep : summary.height();
    report << QStringLiteral("summary rows %1 pixels %2").arg(summaryRows).arg(pixelHash(summary, summaryRows));
    const Text timePrefix = "耗时："_gbk;
    for (const Text& line : recordLines()) {
        const bool time = onRealClock && line.compare(0, timePrefix.size(), timePrefix) == 0;
        report << QStringLiteral("record ") + qStringFromGbk(time ? timePrefix + "(time)" : line);
    }

    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    report << paths(dispatcher->inherits("QEventDispatcherGlib"), waitWokeByTimerDescriptor(),
                    backingStoreHoldsTheCanvas(server), backingStoreSharesMemory(*gameWindow()));
    setTimestampCounterSource({});
    std::fputs(qPrintable(report.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
    return 0;
}

struct Played {
    QStringList game;    // what the player sees
    QStringList paths;   // which paths ran
};

// One game in a child process with extra environment.
Played playInChild(const QString& clock, const QStringList& environment)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_NO_GLIB"));
    env.remove(QStringLiteral("TYPING_GAME_NO_X11_PUT"));
    env.remove(QStringLiteral("TYPING_GAME_MITSHM"));
    env.remove(QStringLiteral("QT_XCB_NO_MITSHM"));
    for (const QString& setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play"), clock});
    Played played;
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        played.game << QStringLiteral("the child failed: %1").arg(child.exitCode());
        return played;
    }
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                       Qt::SkipEmptyParts))
        (line.startsWith(pathPrefix) ? played.paths : played.game) << line;
    return played;
}

} // namespace

class TestPortablePaths : public QObject {
    Q_OBJECT

    // The fast path's game for each clock, played once.
    std::map<QString, Played> fast_;

private slots:
    void initTestCase()
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb" || qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (run through tests/support/desktop.py)");
    }

    void aWholeGameLooksTheSameOnThePortablePath_data()
    {
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("expectedPaths");

        QTest::newRow("wait in Qt's own dispatcher (QT_NO_GLIB=1)")
            << realClock << QStringList{QStringLiteral("QT_NO_GLIB=1")} << paths(false, true, false);
        QTest::newRow("canvas through the backing store (TYPING_GAME_NO_X11_PUT=1)")
            << virtualClock << QStringList{QStringLiteral("TYPING_GAME_NO_X11_PUT=1")} << paths(true, false, true);
        QTest::newRow("both, on the real clock")
            << realClock << QStringList{QStringLiteral("QT_NO_GLIB=1"), QStringLiteral("TYPING_GAME_NO_X11_PUT=1")}
            << paths(false, true, true);
        QTest::newRow("backing store in shared memory (TYPING_GAME_MITSHM=1)")
            << virtualClock << QStringList{QStringLiteral("TYPING_GAME_MITSHM=1")} << paths(true, false, false, true);
        QTest::newRow("all three, on the real clock")
            << realClock
            << QStringList{QStringLiteral("QT_NO_GLIB=1"), QStringLiteral("TYPING_GAME_NO_X11_PUT=1"),
                           QStringLiteral("TYPING_GAME_MITSHM=1")}
            << paths(false, true, true, true);
    }

    void aWholeGameLooksTheSameOnThePortablePath()
    {
        QFETCH(QString, clock);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, expectedPaths);

        if (fast_.count(clock) == 0)
            fast_[clock] = playInChild(clock, {});
        const Played& fast = fast_[clock];
        QCOMPARE(fast.paths, paths(true, false, false));
        // Three falls, the answer, the skip and the summary's counts.
        QVERIFY2(fast.game.filter(QStringLiteral("fall 2 frame 3 ")).size() == 1, qPrintable(fast.game.join('\n')));
        QVERIFY(fast.game.contains(QStringLiteral("answered 1 skipped 1")));
        // The screen showed each frame's drawing: no two frames, nor the summary, look alike.
        QSet<QString> looks;
        for (const QString& line : fast.game)
            if (line.contains(QLatin1String(" pixels ")))
                looks.insert(line.section(QLatin1Char(' '), -1));
        QCOMPARE(looks.size(), fast.game.filter(QStringLiteral(" pixels ")).size());

        const Played portable = playInChild(clock, environment);
        QCOMPARE(portable.game, fast.game);
        QCOMPARE(portable.paths, expectedPaths);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--play") == 0) {
        // Qt starts as the game starts it.
        sendStorePixelsInRequests();
        QApplication application(argc, argv);
        return playScriptedGame(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication application(argc, argv);
    TestPortablePaths test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_portable_paths.moc"
