#pragma once
// One erasure run, from start to end: the snapshot of the job list and of the settings, the
// sums of the run, the worker and its thread, the run's stop flag and whether it is going. The
// progress windows only present a run: they start and stop it here, ask it whether it is going
// and show what its signals tell.
//
// Lives on the user-interface thread and never waits there for the worker while the run goes
// on: a stop is a request, and the end of the run arrives as finished() once the worker's
// thread is done (its records written). Only going away, or starting over a run still going,
// waits for the worker. The worker sees only its snapshot and the stop flag; a stop signal
// (SIGTERM, SIGINT, SIGHUP) reaches the flag through platform::StopSignals, with which the run
// registers it while it goes.

#include "engine/ErasureWorker.h"
#include "engine/ProgressEstimate.h"
#include "engine/WorkerMessages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QThread;
class RunRecorder;

class RunController : public QObject
{
    Q_OBJECT
public:
    explicit RunController(QObject* parent = nullptr);
    // Stops a run still going and waits for it (a window waits for finished() before it lets
    // its controller go, so this wait is only the last safeguard).
    ~RunController() override;

    // The sums of a run: the bytes of every job but registry ones, and the algorithm and
    // verification of its settings, which every job is overwritten with.
    struct Totals
    {
        int64_t bytes = 0;
        int algorithm = 0;
        int verification = 0;
    };
    static Totals totalsOf(const QList<ErasureWorker::Job>& jobs,
                           const ErasureWorker::Settings& settings);

    // Starts a run over jobs with settings (a run still going is stopped first). recorder must
    // outlive the run; ops: the free-space, volume and disk erasers (null: the worker's default).
    void start(QList<ErasureWorker::Job> jobs, ErasureWorker::Settings settings,
               RunRecorder& recorder, std::shared_ptr<ErasureWorker::DeviceOperations> ops);
    // Asks the run to stop; it ends at its next poll and reports its end with finished().
    void requestStop();
    // Asks the run to stop and waits until its worker has ended (blocks this thread: only for
    // going away).
    void stopAndWait();
    // True from start until finished() is emitted.
    bool isRunning() const { return m_running; }
    // True once a stop of the current (or last) run was asked for, by requestStop() or a stop
    // signal.
    bool stopRequested() const { return m_stop.load() != 0; }
    // How the current (or last) run ended: its counts and whether it was stopped. Read it once
    // finished() has arrived; before the first run, an empty outcome.
    ErasureWorker::RunOutcome outcome() const;

    // Smaller file chunks for the runs started from now on, for tests that stop a run inside a
    // file.
    void setFileChunkSectors(int32_t sectors) { m_fileChunkSectors = sectors; }
    // The least time between two progress records of the next runs (ErasureWorker's; -1: the
    // worker's own), for tests that act on each record.
    void setProgressInterval(int ms) { m_progressIntervalMs = ms; }
    // Called with the worker of each run started from now on, before its thread starts: for
    // tests that observe a run on its own thread from its first message.
    void setWorkerSetup(std::function<void(ErasureWorker&)> setup) { m_workerSetup = std::move(setup); }

    const Totals& totals() const { return m_totals; }

    // How far the run is, for a progress window: from the worker's latest record and the rate
    // measured over the last seconds.
    struct Progress
    {
        int64_t bytesDone = 0;
        int64_t bytesTotal = 0;
        int pass = 0;              // the pass being written (1-based), 0 before the first
        int passCount = 0;
        QString passName;
        int64_t failedItems = 0;   // items that failed so far
        double bytesPerSecond = 0; // bytes written per second over all passes; 0 while unknown
        int64_t secondsLeft = -1;  // -1 until the rate is steady
        int64_t itemsDone = 0;     // jobs and files done so far
        int64_t itemsTotal = 0;    // files of the run when it counted them first (unattended), else 0
    };
    // The progress of the current (or last) run as of its latest record.
    const Progress& currentProgress() const { return m_progress; }
    // The worker of the current or last run (null before the first run).
    ErasureWorker* worker() const { return m_worker.get(); }

signals:
    // Relayed from the worker, on this thread.
    void progress(ProgressRecordPtr record);
    // After every progress record: the run's progress with its rate and time left.
    void runProgress(const RunController::Progress& progress);
    void resultLine(ResultRecordPtr record);
    void statusText(const QString& text);
    void workerMessage(const QString& text);
    // The run has ended and its worker's thread with it; isRunning() is already false.
    void finished(int notCancelled);

private:
    void onWorkerFinished(int notCancelled);
    void onProgress(ProgressRecordPtr record);
    void endRun();

    // The stop flag of the run (cleared when a run starts); the worker and its erasers poll it.
    std::atomic<int> m_stop{0};
    Totals m_totals;
    std::unique_ptr<ErasureWorker> m_worker;
    RunRecorder* m_recorder = nullptr;   // of the current run: told when the run has ended
    QPointer<QThread> m_thread;
    bool m_running = false;
    bool m_registered = false;
    int m_notCancelled = 0;
    quint64 m_runNumber = 0;   // tells the messages of the current run from those of an earlier one
    int32_t m_fileChunkSectors = 0;
    int m_progressIntervalMs = -1;
    std::function<void(ErasureWorker&)> m_workerSetup;
    ProgressEstimate m_estimate;
    Progress m_progress;
};
