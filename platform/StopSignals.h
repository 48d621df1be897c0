#pragma once
// SIGTERM, SIGINT and SIGHUP (a shut-down or log-out, Ctrl-C, a closed terminal) become a stop
// request instead of ending the process on the spot, so that a running erasure stops the way
// its Stop button stops it and cleans up after itself (a free-space fill gives its space back).
//
// The handler does only what is safe in a signal handler: it stores 1 into the stop flag of
// every run that is going (lock-free atomics, polled by the erasers between chunks; each run
// registers its own flag for as long as it runs) and writes the signal number into a pipe. The
// pipe wakes the event loop of the thread that installed the handlers, where stopSignal() is
// emitted for whatever else has to happen (ending the program once the run is over).

#include <QObject>
#include <atomic>

class QSocketNotifier;

namespace platform {

class StopSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers (once per process; a later call returns the same instance) and
    // returns the one instance, or nullptr when the pipe or a handler could not be set up. Call
    // it from the thread whose event loop should receive stopSignal(), with an application
    // object alive.
    static StopSignals* install();
    // The instance, nullptr before install().
    static StopSignals* instance();

    // A run registers its stop flag when it starts and removes it when it has ended; a stop
    // signal stores 1 into every flag registered at the time. False when all places are taken
    // (the flag is then not reached by a signal). Any thread; the handlers need not be installed.
    static bool addRunStopFlag(std::atomic<int>* flag);
    // Removes flag and returns only once no handler can still store into it, so that its
    // owner may go away right after.
    static void removeRunStopFlag(std::atomic<int>* flag);
    // Stores 1 into every registered flag; true when there was one (a run is going).
    static bool stopRegisteredRuns();

signals:
    // A stop signal arrived (the registered flags are set already).
    void stopSignal(int signalNumber);

private:
    StopSignals(int readFd, QObject* parent);
    void drain();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
