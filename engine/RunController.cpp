#include "engine/RunController.h"

#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"

#include <QThread>

RunController::RunController(std::atomic<int>& stopFlag, QObject* parent)
    : QObject(parent), m_stop(stopFlag)
{
}

RunController::~RunController()
{
    stopAndWait();
}

RunController::Totals RunController::totalsOf(const QList<ErasureWorker::Job>& jobs,
                                              const ErasureWorker::Settings& settings)
{
    Totals t;
    t.algorithm = settings.nAlgorithm;
    t.verification = settings.nVerification;
    for (const ErasureWorker::Job& job : jobs) {
        t.algorithm = job.nAlgorithm;
        t.verification = job.nVerification;
        if (job.nKind != EraseKindRegistry)
            t.bytes += job.nSize;
    }
    return t;
}

void RunController::signInForUnattendedRun(CVantrellFileEraserApp& app)
{
    app.m_bCloudSession = false;
    StartupServices& services = startupServices();
    if (services.cloudLogin && !app.m_strCloudApiUrl.isEmpty() && !app.m_strCloudUserId.isEmpty())
        services.cloudLogin(app, app.m_strCloudApiUrl, app.m_strCloudUserId,
                            app.ScrambleText(app.m_strCloudPassword));
}

void RunController::start(QList<ErasureWorker::Job> jobs, ErasureWorker::Settings settings,
                          RunRecorder& recorder,
                          std::shared_ptr<ErasureWorker::DeviceOperations> ops)
{
    stopAndWait();
    m_totals = totalsOf(jobs, settings);
    // The windows read the running flag; it is set here before the worker exists and cleared
    // here once its thread has ended, never by the worker.
    theApp().m_bEraseRunning.store(1);
    m_running = true;
    m_stop.store(0);
    m_worker = std::make_unique<ErasureWorker>(std::move(jobs), std::move(settings), recorder,
                                               m_stop);
    if (ops)
        m_worker->setDeviceOperations(std::move(ops));
    if (m_fileChunkSectors > 0)
        m_worker->setFileChunkSectors(m_fileChunkSectors);
    // Queued: the worker never waits on this thread, so stopping can wait on the worker.
    connect(m_worker.get(), &ErasureNotifier::WM_ERASURE_PROGRESS, this,
            &RunController::progress, Qt::QueuedConnection);
    connect(m_worker.get(), &ErasureNotifier::WM_RESULT_LINE, this,
            &RunController::resultLine, Qt::QueuedConnection);
    connect(m_worker.get(), &ErasureWorker::statusText, this, &RunController::statusText,
            Qt::QueuedConnection);
    connect(m_worker.get(), &ErasureWorker::workerMessage, this,
            &RunController::workerMessage, Qt::QueuedConnection);
    connect(m_worker.get(), &ErasureNotifier::WM_ERASURE_FINISHED, this,
            [this](int notCancelled) {
                // The finished message is the worker's last; its thread ends right after it.
                endRun();
                emit finished(notCancelled);
            },
            Qt::QueuedConnection);
    m_thread = m_worker->Start();
}

void RunController::requestStop()
{
    m_stop.store(1);
}

void RunController::stopAndWait()
{
    if (m_thread && !m_thread->isFinished())
        requestStop();
    endRun();
}

void RunController::endRun()
{
    if (m_thread)
        m_thread->wait();
    if (m_running) {
        m_running = false;
        theApp().m_bEraseRunning.store(0);
    }
}

bool RunController::isRunning() const
{
    return m_thread != nullptr && !m_thread->isFinished();
}
