// The answer box's own jobs: its context menu's Paste, and the log of the
// input method events it receives.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include "app/answer_box.h"

namespace {

// Every message of the input method log, as Qt's message handler would write it.
QStringList loggedLines;

// Installed as the message handler only by the logging test. Messages of other categories are
// dropped, so loggedLines holds just the input method log, written in Qt's current message format.
void keepLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("typing.preedit"))
        loggedLines << qFormatLogMessage(type, context, message);
}

// The action of an open menu that shows `text` before its shortcut.
QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        // An action's text may carry its shortcut after a tab, so only the part before the first
        // tab is compared; the mnemonic ampersand must match as well.
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    }
    // Null when no action shows the text, which the caller's check turns into a failure.
    return nullptr;
}

} // namespace

class TestAnswerBox : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function: clears the rules a row set, restores the default handler and
    // empties the captured lines, so no row sees another's messages.
    void cleanup()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(nullptr);
        loggedLines.clear();
    }

    // Paste from the context menu takes what fits of the clipboard's first
    // line, as Ctrl+V does.
    void contextMenuPasteTakesWhatFits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("allSelected");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("a character that fits") << QString() << false << QString::fromUtf8("中") << QString::fromUtf8("中");
        // The box holds two GBK bytes, one Chinese character or two letters, so the second
        // character is cut, and so is a character after letters that fill or half fill it.
        QTest::newRow("two characters") << QString() << false << QString::fromUtf8("中国") << QString::fromUtf8("中");
        QTest::newRow("letters and a character") << QString() << false << QString::fromUtf8("ab中") << QStringLiteral("ab");
        QTest::newRow("after a letter") << QStringLiteral("a") << false << QString::fromUtf8("b中") << QStringLiteral("ab");
        // An emoji has no two-byte encoding, so nothing is taken, and a selection it would replace
        // stays.
        QTest::newRow("emoji") << QString() << false << QString::fromUtf8("😀") << QString();
        QTest::newRow("emoji leaves the selection") << QStringLiteral("ab") << true << QString::fromUtf8("😀")
                                                     << QStringLiteral("ab");
        QTest::newRow("first line only") << QString() << false << QStringLiteral("a\nb") << QStringLiteral("a");
        // The break ends the first line, so only x is pasted even though x and the break would fit
        // in two bytes.
        QTest::newRow("a line break that would fit") << QString() << false << QStringLiteral("x\n") << QStringLiteral("x");
        QTest::newRow("over the selection") << QStringLiteral("ab") << true << QString::fromUtf8("中国")
                                             << QString::fromUtf8("中");
    }

    void contextMenuPasteTakesWhatFits()
    {
        QFETCH(QString, before);
        QFETCH(bool, allSelected);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        QWidget window;
        window.resize(300, 100);
        auto* box = new AnswerBox(&window);
        box->setGeometry(16, 16, 224, 56);
        window.show();
        // The click goes through the window's handle and the menu must open as a real popup, so
        // the window has to be shown and active first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        box->replaceContent(before);
        if (allSelected)
            box->selectAll();
        QApplication::clipboard()->setText(clipboard);

        // The right button over the box opens its menu.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, box->geometry().center());
        // The context menu is the active popup; the cast gives null when no menu is open.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction* paste = menuAction(menu, QLineEdit::tr("&Paste"));
        QVERIFY(paste != nullptr);
        QVERIFY(paste->isEnabled());
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(paste).center());
        QCOMPARE(box->text(), after);
        // Choosing the action closes the menu, so no popup is left open for the next row.
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // The tests of real input methods find each event in the game's standard
    // error by this pattern; the log is off unless Qt's logging rules switch
    // typing.preedit's debug messages on.
    void inputMethodEventsAreLoggedWhenSwitchedOn_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("off by default") << QString() << QStringList();
        QTest::newRow("debug messages of typing.preedit") << QStringLiteral("typing.preedit.debug=true")
                                                          << QStringList{QStringLiteral("zhong|"),
                                                                         QString::fromUtf8("|中")};
        QTest::newRow("all debug messages") << QStringLiteral("*.debug=true")
                                            << QStringList{QStringLiteral("zhong|"), QString::fromUtf8("|中")};
        QTest::newRow("typing.preedit's warnings only") << QStringLiteral("typing.preedit.warning=true")
                                                        << QStringList();
    }

    void inputMethodEventsAreLoggedWhenSwitchedOn()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, events);
        // Rules from the environment take precedence over the test's own.
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            QSKIP("QT_LOGGING_RULES is set");
        // Each row's rules decide whether typing.preedit debug messages reach the handler; the
        // warning-only row shows that debug output stays off.
        QLoggingCategory::setFilterRules(rules);
        qInstallMessageHandler(keepLogLine);
        AnswerBox box;
        // A composition of zhong with no commit, then a commit of 中 with no pre-edit: two events,
        // so a log that is switched on has two lines.
        QInputMethodEvent composing(QStringLiteral("zhong"), {});
        QCoreApplication::sendEvent(&box, &composing);
        QInputMethodEvent committing;
        committing.setCommitString(QString::fromUtf8("中"));
        QCoreApplication::sendEvent(&box, &committing);
        QCOMPARE(box.text(), QString::fromUtf8("中"));

        static const QRegularExpression event(
            QStringLiteral(R"(input method: pre-edit \[([^\]\n]*)\] commit \[([^\]\n]*)\])"));
        QStringList found;
        for (const QString& line : std::as_const(loggedLines)) {
            const QRegularExpressionMatch match = event.match(line);
            // A captured line that does not match fails the test and shows that line.
            QVERIFY2(match.hasMatch(), qPrintable(line));
            found << match.captured(1) + QLatin1Char('|') + match.captured(2);
        }
        QCOMPARE(found, events);
    }
};

QTEST_MAIN(TestAnswerBox)
#include "test_answer_box.moc"
