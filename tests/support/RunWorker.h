#pragma once
// Runs an erasure worker on its own thread and returns once WM_ERASURE_FINISHED has arrived
// (or after two minutes), with the thread ended. Connect the observers before calling.

#include "engine/ErasureWorker.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace testsupport {

inline void runWorkerToEnd(ErasureWorker& worker)
{
    QEventLoop loop;
    QObject::connect(&worker, &ErasureNotifier::WM_ERASURE_FINISHED, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QThread* thread = worker.Start();
    loop.exec();
    thread->wait();
}

} // namespace testsupport
