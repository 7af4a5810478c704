// The ways the program ends, each run in a child process (this program
// started again with a scenario name) so that its exit code can be seen.
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QSessionManager>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "app/answer_box.h"
#include "app/drop_canvas.h"
#include "app/key_codes.h"
#include "app/fatal_error_box.h"
#include "app/game_window.h"
#include "app/program_end.h"
#include "platform/fatal_error.h"
#include "support/fatal_exit_code.h"
#include "text/gbk.h"

namespace {

void sayFirst() { std::printf("first;"); }
void saySecond() { std::printf("second;"); }

void pressAtWindow(int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(gameWindow()->windowHandle(), &event);
}

// The child: the game's way of starting, with handlers that show what ran.
int runScenario(int argc, char** argv, const char* scenario)
{
    routeFatalErrorsToReport();
    QApplication application(argc, argv);
    registerExitRoutine(sayFirst);
    registerExitRoutine(saySecond);
    registerExitRoutine(sayFirst);
    const std::unique_ptr<GameWindow> owner = loadGameWindow([](GameWindow& window) {
        QObject::connect(&window, &GameWindow::closeRequested, [] { endProgram(0); });
        // Enter runs a nested loop forever, as a fall without end would.
        QObject::connect(&window, &GameWindow::answerKeyDown, [](AnswerKey& key) {
            if (key.keyCode == virtualKeyEnter) {
                std::printf("nested;");
                for (;;)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        });
        QObject::connect(&window, &GameWindow::speedTick, [] { std::printf("tick;"); });
    });
    if (!QTest::qWaitForWindowActive(gameWindow()))
        return 99;

    const QByteArray name(scenario);
    QTimer::singleShot(0, [name] {
        if (name == "esc") {
            pressAtWindow(Qt::Key_Escape);
        } else if (name == "close") {
            gameWindow()->close();
        } else if (name == "esc-nested") {
            gameControls().answerBox->setFocus();
            QCoreApplication::postEvent(gameWindow()->windowHandle(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            pressAtWindow(Qt::Key_Return);
            std::printf("after nested;");
        } else if (name == "end-code") {
            endProgram(3);
        } else if (name == "fatal") {
            reportFatalError(7, "bad index"_gbk);
        } else if (name == "missing canvas") {
            clearCanvas(nullptr);
        } else if (name == "session save") {
            // What Qt emits when a session manager saves the session; the
            // manager itself is never looked at by a receiver of ours.
            alignas(QSessionManager) unsigned char manager[sizeof(QSessionManager)] = {};
            emit qApp->commitDataRequest(*reinterpret_cast<QSessionManager*>(manager));
            std::printf("saved;");
            endProgram(5);
        }
    });
    runEventLoop();
    std::printf("loop returned;");
    return 0;
}

struct ChildResult {
    int exitCode;
    QString output;
    QString errors;
};

ChildResult runChild(const char* scenario)
{
    QProcess child;
    // On a platform that shows windows a fatal report's box would wait for
    // a click; offscreen there is none, and the report goes to standard error.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--scenario"), QString::fromLatin1(scenario)});
    if (!child.waitForFinished(60000))
        child.kill();
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromUtf8(child.readAllStandardOutput()), QString::fromUtf8(child.readAllStandardError())};
}

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void closePathsEndWithCodeZeroAndRoutinesOnce_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("output");
        QTest::newRow("Esc") << QByteArray("esc") << QStringLiteral("first;second;");
        QTest::newRow("close button") << QByteArray("close") << QStringLiteral("first;second;");
        QTest::newRow("Esc inside a nested loop")
            << QByteArray("esc-nested") << QStringLiteral("nested;first;second;");
    }

    void closePathsEndWithCodeZeroAndRoutinesOnce()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, output);
        const ChildResult result = runChild(scenario.constData());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, output);
    }

    void endProgramGivesItsCode()
    {
        const ChildResult result = runChild("end-code");
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.output, QStringLiteral("first;second;"));
    }

    void fatalReportSkipsTheRoutines()
    {
        const ChildResult result = runChild("fatal");
        QCOMPARE(result.exitCode, fatalExitCode);
        QCOMPARE(result.output, QString());
        QVERIFY2(result.errors.contains(QString::fromUtf8("运行时出错!\r\n\r\n错误代码：7\r\n\r\n错误信息：bad index")),
                 qPrintable(result.errors));
    }

    void fatalReportNamesTheRoutineThatRaisedIt()
    {
        const ChildResult result = runChild("missing canvas");
        QCOMPARE(result.exitCode, fatalExitCode);
        QVERIFY2(result.errors.contains(QString::fromUtf8("错误信息：画板不存在\r\n\r\n出错位置：clearCanvas\r\n")),
                 qPrintable(result.errors));
    }

    // A session manager saves the session mid-game without ending it; only
    // the end of the session closes the window.
    void aSessionSaveDoesNotEndTheProgram()
    {
        const ChildResult result = runChild("session save");
        QCOMPARE(result.exitCode, 5);
        QCOMPARE(result.output, QStringLiteral("saved;first;second;"));
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--scenario") == 0)
        return runScenario(argc, argv, argv[2]);
    QApplication application(argc, argv);
    TestProgramEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_program_end.moc"
