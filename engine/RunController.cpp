#include "engine/RunController.h"

#include "platform/StopSignals.h"

#include <QThread>
#include <algorithm>

RunController::RunController(QObject* parent) : QObject(parent)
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
        if (job.nKind != EraseKindRegistry)
            t.bytes += job.nSize;
    }
    return t;
}

void RunController::start(QList<ErasureWorker::Job> jobs, ErasureWorker::Settings settings,
                          RunRecorder& recorder,
                          std::shared_ptr<ErasureWorker::DeviceOperations> ops)
{
    stopAndWait();
    m_totals = totalsOf(jobs, settings);
    m_stop.store(0);
    m_running = true;
    m_notCancelled = 0;
    const quint64 run = ++m_runNumber;
    // A stop signal from now on stops this run; without a free place the run still stops on its
    // Stop button, and the program still waits for it before it ends.
    m_registered = platform::StopSignals::addRunStopFlag(&m_stop);
    m_recorder = &recorder;
    recorder.prepareRun();
    m_worker = std::make_unique<ErasureWorker>(std::move(jobs), std::move(settings), recorder,
                                               m_stop);
    if (ops)
        m_worker->setDeviceOperations(std::move(ops));
    if (m_fileChunkSectors > 0)
        m_worker->setFileChunkSectors(m_fileChunkSectors);
    if (m_progressIntervalMs >= 0)
        m_worker->setProgressInterval(m_progressIntervalMs);
    if (m_workerSetup)
        m_workerSetup(*m_worker);
    // Queued: the worker never waits on this thread.
    m_estimate.reset();
    m_progress = Progress{};
    connect(m_worker.get(), &ErasureNotifier::WM_ERASURE_PROGRESS, this,
            [this, run](ProgressRecordPtr record) {
                if (run == m_runNumber)
                    onProgress(std::move(record));
            },
            Qt::QueuedConnection);
    connect(m_worker.get(), &ErasureNotifier::WM_RESULT_LINE, this,
            &RunController::resultLine, Qt::QueuedConnection);
    connect(m_worker.get(), &ErasureWorker::statusText, this, &RunController::statusText,
            Qt::QueuedConnection);
    connect(m_worker.get(), &ErasureWorker::workerMessage, this,
            &RunController::workerMessage, Qt::QueuedConnection);
    // A message of a run that was ended by a start over it must not end the new run.
    connect(m_worker.get(), &ErasureNotifier::WM_ERASURE_FINISHED, this,
            [this, run](int notCancelled) {
                if (run == m_runNumber)
                    onWorkerFinished(notCancelled);
            },
            Qt::QueuedConnection);
    m_thread = m_worker->Start();
}

void RunController::onProgress(ProgressRecordPtr record)
{
    if (record) {
        // The run's opening record stands for no bytes (its total is a placeholder).
        if (record->llBytesDone > 0) {
            ProgressEstimate::Counters c;
            c.bytesDone = record->llBytesDone;
            c.bytesTotal = record->llBytesTotal;
            c.readBackDone = record->llReadBackDone;
            c.readBackTotal = record->llReadBackTotal;
            c.readBackMs = record->llReadBackMs;
            c.writesPerByte = std::max(1, record->nPassCount);
            m_estimate.add(record->nCurrentClock, c);
        }
        Progress p;
        p.bytesDone = record->llBytesDone;
        p.bytesTotal = record->llBytesTotal;
        p.pass = record->nPass;
        p.passCount = record->nPassCount;
        p.passName = record->strPassName;
        p.failedItems = record->llFailedItems;
        p.itemsDone = record->llItemsDone;
        p.itemsTotal = record->llItemsTotal;
        // Bytes done count a stretch once over all its passes: every pass writes them again.
        p.bytesPerSecond = m_estimate.bytesPerSecond() * std::max(1, record->nPassCount);
        p.secondsLeft = m_estimate.secondsLeft();
        m_progress = p;
        emit runProgress(m_progress);
    }
    emit progress(std::move(record));
}

void RunController::onWorkerFinished(int notCancelled)
{
    // The finished message is the worker's last; its thread ends right after it. The run is
    // over when the thread is, which arrives here as an event instead of a wait.
    m_notCancelled = notCancelled;
    const quint64 run = m_runNumber;
    auto finish = [this, run] {
        if (run != m_runNumber || !m_running)
            return;
        endRun();
        emit finished(m_notCancelled);
    };
    QThread* thread = m_thread;
    if (thread && !thread->isFinished()) {
        connect(thread, &QThread::finished, this, finish, Qt::QueuedConnection);
        // The thread may have ended between the test and the connection; then its signal may
        // have gone by, and the run ends now (finish runs once).
        if (!thread->isFinished())
            return;
    }
    finish();
}

ErasureWorker::RunOutcome RunController::outcome() const
{
    ErasureWorker::RunOutcome o;
    if (m_worker)
        o = m_worker->outcome();
    o.stopped = stopRequested();
    return o;
}

void RunController::requestStop()
{
    m_stop.store(1);
}

void RunController::stopAndWait()
{
    if (m_thread && !m_thread->isFinished()) {
        requestStop();
        m_thread->wait();
    }
    endRun();
}

void RunController::endRun()
{
    if (!m_running)
        return;
    m_running = false;
    // The worker's thread has ended: what the run leaves for the program is handed over here,
    // on this thread, and never while the run goes on.
    if (m_worker && m_worker->settings().keepOutcome)
        m_worker->settings().keepOutcome(m_worker->outcome());
    if (m_recorder) {
        m_recorder->runEnded();
        m_recorder = nullptr;
    }
    if (m_registered) {
        platform::StopSignals::removeRunStopFlag(&m_stop);
        m_registered = false;
    }
}
