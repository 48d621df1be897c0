#pragma once
// One erasure run, from start to end: the snapshot of the job list and of the settings, the
// sums of the run, the worker and its thread, the stop flag handed to the worker and the
// running flag. The progress windows only present a run: they start and stop it here and show
// what its signals tell.
//
// Lives on the user-interface thread. The application object is touched only there, before the
// worker starts and after its thread has ended; the worker itself sees only its snapshot and
// the stop flag.

#include "engine/ErasureWorker.h"
#include "engine/WorkerMessages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>

class CVantrellFileEraserApp;
class QThread;
class RunRecorder;

class RunController : public QObject
{
    Q_OBJECT
public:
    // stopFlag: the flag the Stop buttons and the stop signals set (it must outlive the
    // controller); the controller clears it when a run starts and hands it to the worker.
    explicit RunController(std::atomic<int>& stopFlag, QObject* parent = nullptr);
    // Stops a run still going and waits for it.
    ~RunController() override;

    // The sums of a job list: the bytes of every job but registry ones, and the algorithm and
    // verification of its last job (the settings' when the list is empty).
    struct Totals
    {
        int64_t bytes = 0;
        int algorithm = 0;
        int verification = 0;
    };
    static Totals totalsOf(const QList<ErasureWorker::Job>& jobs,
                           const ErasureWorker::Settings& settings);

    // Signs in to the cloud for an unattended run: in such a run this alone decides whether the
    // run reaches the cloud. Before start, on this thread.
    static void signInForUnattendedRun(CVantrellFileEraserApp& app);

    // Starts a run over jobs with settings (a run still going is stopped first). recorder must
    // outlive the run; ops: the free-space, volume and disk erasers (null: the worker's default).
    void start(QList<ErasureWorker::Job> jobs, ErasureWorker::Settings settings,
               RunRecorder& recorder, std::shared_ptr<ErasureWorker::DeviceOperations> ops);
    // Asks the run to stop; it ends at its next poll.
    void requestStop();
    // Asks the run to stop and waits until its worker has ended.
    void stopAndWait();
    // True from start until the worker has ended.
    bool isRunning() const;

    // Smaller file chunks for the runs started from now on, for tests that stop a run inside a
    // file.
    void setFileChunkSectors(int32_t sectors) { m_fileChunkSectors = sectors; }

    const Totals& totals() const { return m_totals; }
    // The worker of the current or last run (null before the first run).
    ErasureWorker* worker() const { return m_worker.get(); }

signals:
    // Relayed from the worker, on this thread.
    void progress(ProgressRecordPtr record);
    void resultLine(ResultRecordPtr record);
    void statusText(const QString& text);
    void workerMessage(const QString& text);
    // The run has ended and its worker's thread with it; the running flag is already cleared.
    void finished(int notCancelled);

private:
    void endRun();

    std::atomic<int>& m_stop;
    Totals m_totals;
    std::unique_ptr<ErasureWorker> m_worker;
    QPointer<QThread> m_thread;
    bool m_running = false;
    int32_t m_fileChunkSectors = 0;
};
