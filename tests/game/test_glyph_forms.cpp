// Chinese characters have regional forms, and fontconfig picks a CJK face by
// the locale. The game must draw the same Simplified Chinese forms whatever
// the locale says: a game played under a Japanese, Korean, Traditional Chinese
// or the C locale gives the same pixels as under Simplified Chinese. Each
// locale runs in a child (this program started again), since fontconfig and
// Qt's default QLocale read it once per process.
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
    QImage chinese_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        chinese_ = renderUnder(QStringLiteral("zh-cn"), QStringLiteral("zh_CN.UTF-8"));
        QVERIFY(!chinese_.isNull());
    }

    void sameFormsAsSimplifiedChinese_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("Japanese") << QStringLiteral("ja") << QStringLiteral("ja_JP.UTF-8");
        QTest::newRow("Korean") << QStringLiteral("ko") << QStringLiteral("ko_KR.UTF-8");
        QTest::newRow("Traditional Chinese, Taiwan") << QStringLiteral("zh-tw") << QStringLiteral("zh_TW.UTF-8");
        QTest::newRow("Traditional Chinese, Hong Kong") << QStringLiteral("zh-hk") << QStringLiteral("zh_HK.UTF-8");
        QTest::newRow("the C locale") << QStringLiteral("en") << QStringLiteral("C");
    }

    void sameFormsAsSimplifiedChinese()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        const QImage other = renderUnder(language, locale);
        QVERIFY(!other.isNull());
        QCOMPARE(other.size(), chinese_.size());
        int different = 0;
        for (int y = 0; y < chinese_.height(); ++y)
            for (int x = 0; x < chinese_.width(); ++x)
                different += chinese_.pixel(x, y) != other.pixel(x, y);
        QCOMPARE(different, 0);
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
