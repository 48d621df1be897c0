// SIGTERM, SIGINT and SIGHUP become a stop request: the flag is set at once (from the handler)
// and stopSignal() follows on the event loop; the process goes on.

#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

#include <gtest/gtest.h>

namespace {

TEST(StopSignals, EachStopSignalSetsTheFlagAndIsReportedOnTheEventLoop)
{
    std::atomic<int> flag{0};
    platform::StopSignals* stop = platform::StopSignals::install(&flag);
    ASSERT_NE(stop, nullptr);
    QList<int> reported;
    QObject::connect(stop, &platform::StopSignals::stopSignal, stop, [&reported](int s) { reported << s; });

    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        flag.store(0);
        reported.clear();
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_EQ(flag.load(), 1);
        QElapsedTimer t;
        t.start();
        while (reported.isEmpty() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(reported, QList<int>{signalNumber});
    }
}

} // namespace
