// The wait between frames runs GLib's iteration itself with ppoll() only when
// GLib's default context polls with GLib's own function: a context given a
// poll function of its own is waited on in Qt's iteration, which calls it.
// Its own program: the wait asks once per dispatcher, so no wait may come first.
#include <QAbstractEventDispatcher>
#include <QTest>

#include <glib.h>

#include "platform/tick_clock.h"

namespace {

int blockingPolls = 0;

gint countingPoll(GPollFD* descriptors, guint count, gint timeoutMs)
{
    if (timeoutMs != 0)
        ++blockingPolls;
    return g_poll(descriptors, count, timeoutMs);
}

} // namespace

class TestWaitPollFunction : public QObject {
    Q_OBJECT
private slots:
    void aContextPollingThroughItsOwnFunctionIsWaitedOnInQt()
    {
        if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
            QSKIP("Qt's GLib dispatcher is not in use");
        g_main_context_set_poll_func(g_main_context_default(), countingPoll);
        pacedDelay(50);
        // No function restores GLib's own.
        g_main_context_set_poll_func(g_main_context_default(), nullptr);
        QVERIFY(blockingPolls > 0);
    }
};

QTEST_GUILESS_MAIN(TestWaitPollFunction)
#include "test_wait_poll_function.moc"
