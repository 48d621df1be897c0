#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<std::atomic<int>*> g_stopFlag{nullptr};
std::atomic<int> g_writeFd{-1};
StopSignals* g_instance = nullptr;

extern "C" void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (std::atomic<int>* flag = g_stopFlag.load())
        flag->store(1);
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds an unread wake-up; losing this one changes nothing.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(int readFd, QObject* parent) : QObject(parent), m_readFd(readFd)
{
    m_notifier = new QSocketNotifier(readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::drain);
}

StopSignals* StopSignals::instance()
{
    return g_instance;
}

StopSignals* StopSignals::install(std::atomic<int>* stopFlag)
{
    g_stopFlag.store(stopFlag);
    if (g_instance)
        return g_instance;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    g_instance = new StopSignals(fds[0], QCoreApplication::instance());
    g_writeFd.store(fds[1]);

    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // Restarted system calls: a signal never turns a write of the erasure into a failure.
    sa.sa_flags = SA_RESTART;
    for (int s : kStopSignals)
        if (::sigaction(s, &sa, nullptr) != 0)
            return nullptr;
    return g_instance;
}

void StopSignals::drain()
{
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(m_readFd, bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            emit stopSignal(bytes[i]);
    }
}

} // namespace platform
