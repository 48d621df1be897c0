#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The stop flags of the runs going on now. A few places are enough: the program runs one
// erasure at a time; tests run a few controllers side by side.
constexpr int kRunSlots = 8;
std::atomic<std::atomic<int>*> g_runStopFlags[kRunSlots] = {};
// Handlers between reading a slot and storing into its flag: a removed flag is not given back
// to its owner while one is.
std::atomic<int> g_handlersInFlight{0};
std::atomic<int> g_writeFd{-1};
StopSignals* g_instance = nullptr;

// Only atomics: called from the handler too.
bool storeStopIntoRuns()
{
    bool any = false;
    for (std::atomic<std::atomic<int>*>& slot : g_runStopFlags)
        if (std::atomic<int>* flag = slot.load()) {
            flag->store(1);
            any = true;
        }
    return any;
}

extern "C" void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    g_handlersInFlight.fetch_add(1);
    storeStopIntoRuns();
    g_handlersInFlight.fetch_sub(1);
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

bool StopSignals::addRunStopFlag(std::atomic<int>* flag)
{
    for (std::atomic<std::atomic<int>*>& slot : g_runStopFlags) {
        std::atomic<int>* empty = nullptr;
        if (slot.compare_exchange_strong(empty, flag))
            return true;
    }
    return false;
}

void StopSignals::removeRunStopFlag(std::atomic<int>* flag)
{
    for (std::atomic<std::atomic<int>*>& slot : g_runStopFlags) {
        std::atomic<int>* expected = flag;
        slot.compare_exchange_strong(expected, nullptr);
    }
    // A handler running on another thread may have read the flag before it was removed. A
    // handler that interrupted this thread has finished before this line runs.
    while (g_handlersInFlight.load() != 0)
        std::this_thread::yield();
}

bool StopSignals::stopRegisteredRuns()
{
    g_handlersInFlight.fetch_add(1);
    const bool any = storeStopIntoRuns();
    g_handlersInFlight.fetch_sub(1);
    return any;
}

StopSignals* StopSignals::install()
{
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
