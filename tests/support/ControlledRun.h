#pragma once
// Runs an erasure the way the program does: through a RunController, which owns the run's stop
// flag, its worker and its outcome. start() returns once the controller reported finished() (or
// after timeoutMs, two minutes unless set), with the worker's thread ended.

#include "engine/RunController.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

namespace testsupport {

class ControlledRun
{
public:
    // Observers and settings of the next run's worker, set before its thread starts (direct
    // connections see the run on its own thread).
    void setWorkerSetup(std::function<void(ErasureWorker&)> setup)
    {
        controller.setWorkerSetup(std::move(setup));
    }

    // Runs jobs to their end; returns the notCancelled of finished() (-1 when it never came).
    int start(QList<ErasureWorker::Job> jobs, ErasureWorker::Settings settings,
              RunRecorder& recorder, std::shared_ptr<ErasureWorker::DeviceOperations> ops = {})
    {
        int result = -1;
        QEventLoop loop;
        const QMetaObject::Connection done =
            QObject::connect(&controller, &RunController::finished, &loop, [&](int notCancelled) {
                result = notCancelled;
                loop.quit();
            });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        controller.start(std::move(jobs), std::move(settings), recorder, std::move(ops));
        if (controller.isRunning())
            loop.exec();
        QObject::disconnect(done);
        if (controller.isRunning())
            controller.stopAndWait();
        return result;
    }

    // The worker of the last run (valid until the next start).
    ErasureWorker& worker() const { return *controller.worker(); }
    // Safe from any thread: the stop the Stop button asks for.
    void requestStop() { controller.requestStop(); }
    bool stopRequested() const { return controller.stopRequested(); }

    RunController controller;
    int timeoutMs = 120000;
};

} // namespace testsupport
