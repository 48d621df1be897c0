// SIGTERM, SIGINT and SIGHUP become a stop request: the flags of the runs registered at the time
// are set at once (from the handler) and stopSignal() follows on the event loop; the process
// goes on. A flag that was removed is never touched again.

#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

#include <gtest/gtest.h>

namespace {

TEST(StopSignals, EachStopSignalSetsTheFlagAndIsReportedOnTheEventLoop)
{
    std::atomic<int> flag{0};
    std::atomic<int> other{0};
    std::atomic<int> removed{0};
    platform::StopSignals* stop = platform::StopSignals::install();
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(platform::StopSignals::addRunStopFlag(&flag));
    ASSERT_TRUE(platform::StopSignals::addRunStopFlag(&other));
    ASSERT_TRUE(platform::StopSignals::addRunStopFlag(&removed));
    platform::StopSignals::removeRunStopFlag(&removed);
    QList<int> reported;
    QObject::connect(stop, &platform::StopSignals::stopSignal, stop, [&reported](int s) { reported << s; });

    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        flag.store(0);
        other.store(0);
        reported.clear();
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_EQ(flag.load(), 1);
        EXPECT_EQ(other.load(), 1);
        EXPECT_EQ(removed.load(), 0);
        QElapsedTimer t;
        t.start();
        while (reported.isEmpty() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(reported, QList<int>{signalNumber});
    }
    platform::StopSignals::removeRunStopFlag(&flag);
    platform::StopSignals::removeRunStopFlag(&other);
    EXPECT_FALSE(platform::StopSignals::stopRegisteredRuns());
}

} // namespace
