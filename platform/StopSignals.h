#pragma once
// SIGTERM, SIGINT and SIGHUP (a shut-down or log-out, Ctrl-C, a closed terminal) become a stop
// request instead of ending the process on the spot, so that a running erasure stops the way
// its Stop button stops it and cleans up after itself (a free-space fill gives its space back).
//
// The handler does only what is safe in a signal handler: it stores 1 into the stop flag (a
// lock-free atomic, polled by the erasers between chunks) and writes the signal number into a
// pipe. The pipe wakes the event loop of the thread that installed the handlers, where
// stopSignal() is emitted for whatever else has to happen (ending the program once the run is
// over).

#include <QObject>
#include <atomic>

class QSocketNotifier;

namespace platform {

class StopSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers (once per process; a later call only changes the flag) and returns
    // the one instance, or nullptr when the pipe or a handler could not be set up. Call it from
    // the thread whose event loop should receive stopSignal(), with an application object alive.
    static StopSignals* install(std::atomic<int>* stopFlag);
    // The instance, nullptr before install().
    static StopSignals* instance();

signals:
    // A stop signal arrived (the flag is set already).
    void stopSignal(int signalNumber);

private:
    StopSignals(int readFd, QObject* parent);
    void drain();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
