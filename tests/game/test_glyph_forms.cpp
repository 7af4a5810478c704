// Chinese characters have regional forms, and fontconfig picks a CJK face by
// the locale. The game must draw the same Simplified Chinese forms whatever
// the locale says: a game played under a Japanese and under a Chinese locale
// gives the same pixels. Each locale runs in a child (this program started
// again), since fontconfig reads it once per process.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "platform/timestamp_counter.h"
#include "support/game_player.h"

using namespace player;

namespace {

constexpr char renderVariable[] = "TYPING_GAME_RENDER_TO";

// A game with a skip and End, so the record shows characters and pinyin and
// the canvas the summary; then a character in the answer box. The counter is
// fixed, so both children meet the same characters.
int renderGame(int argc, char** argv, const char* path)
{
    QApplication application(argc, argv);
    std::uint32_t counter = 4242;
    setTimestampCounterSource([&counter] { return counter += 7919; });
    VirtualGame game;
    if (!QTest::qWaitForWindowActive(gameWindow()))
        return 2;
    bool skipped = false;
    game.onFrame = [&] {
        if (!skipped && gameState().dropY == 5) {
            skipped = true;
            pressKey(Qt::Key_Return);
        } else if (skipped && gameState().dropY == 3) {
            pressKey(Qt::Key_End);
        }
    };
    clickStart();
    commit(QStringLiteral("骨"));
    // No caret: it blinks.
    controls().startButton->setFocus();
    return gameWindow()->grab().toImage().save(QString::fromLocal8Bit(path)) ? 0 : 3;
}

} // namespace

class TestGlyphForms : public QObject {
    Q_OBJECT

    QImage renderUnder(const QString& language, const QString& locale)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString path = dir_.filePath(language + QStringLiteral(".png"));
        environment.insert(renderVariable, path);
        environment.insert(QStringLiteral("FC_LANG"), language);
        environment.insert(QStringLiteral("LANG"), locale);
        environment.insert(QStringLiteral("LANGUAGE"), locale.left(5));
        environment.remove(QStringLiteral("LC_ALL"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return QImage();
        return QImage(path);
    }

    QTemporaryDir dir_;

private slots:
    void sameFormsUnderEveryLocale()
    {
        QVERIFY(dir_.isValid());
        const QImage chinese = renderUnder(QStringLiteral("zh-cn"), QStringLiteral("zh_CN.UTF-8"));
        const QImage japanese = renderUnder(QStringLiteral("ja"), QStringLiteral("ja_JP.UTF-8"));
        const QImage plain = renderUnder(QStringLiteral("en"), QStringLiteral("C"));
        QVERIFY(!chinese.isNull() && !japanese.isNull() && !plain.isNull());
        QCOMPARE(chinese.size(), japanese.size());
        int differentFromJapanese = 0;
        int differentFromPlain = 0;
        for (int y = 0; y < chinese.height(); ++y)
            for (int x = 0; x < chinese.width(); ++x) {
                differentFromJapanese += chinese.pixel(x, y) != japanese.pixel(x, y);
                differentFromPlain += chinese.pixel(x, y) != plain.pixel(x, y);
            }
        QCOMPARE(differentFromJapanese, 0);
        QCOMPARE(differentFromPlain, 0);
    }
};

int main(int argc, char** argv)
{
    if (const char* path = std::getenv(renderVariable))
        return renderGame(argc, argv, path);
    QApplication application(argc, argv);
    TestGlyphForms test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_glyph_forms.moc"
