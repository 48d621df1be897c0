#pragma once
// What an erasure run tells the windows: progress of the run, one result line per erased item
// and the end of the run. The records are value types carried in a shared pointer: the sender
// builds a fresh one per message and never touches it again, the receiver owns it from then on
// and it is freed when the last holder lets go. Every connection to a window is queued, so a
// worker never waits on the user-interface thread (which may itself be waiting for the worker
// to end when the main window closes) and never holds a lock while a message is under way.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

// Clock ticks of a run, in milliseconds of a monotonic clock (the speed texts and the progress
// records measure elapsed time in these; CPU time would understate every wait on the disk).
inline int32_t RunClock()
{
    using namespace std::chrono;
    return static_cast<int32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The run values that every erasing operation of a run works with. They belong to the worker
// thread; the windows see them only as copies inside progress records.
struct RunState
{
    int64_t llBytesDone = 0;      // bytes written so far in the run
    int64_t llItemsDone = 0;      // jobs and files handled so far in the run
    int64_t llTotalBytes = 0;     // the run's total bytes (the progress base)
    int64_t llItemsTotal = 0;     // files of the run, when they were counted before it (else 0)
    int32_t nStartClock = 0;      // RunClock() when the run opened
    int nVerifyInterval = 0;      // every how many chunks a random verification reads back
    int64_t llReadBackTotal = 0;  // bytes the run reads back in all (an estimate for random checks)
};

// Progress of a run (WM_ERASURE_PROGRESS).
struct ProgressRecord
{
    int64_t llItemsDone = 0;      // jobs and files done so far in the run
    int64_t llBytesDone = 0;      // bytes written so far in the run
    int64_t llBytesTotal = 0;     // the run's total bytes
    int32_t nStartClock = 0;      // the run's start clock (clock() ticks)
    int32_t nCurrentClock = 0;    // the clock when the step ended
    QString strSpeed;             // the step's transfer rate text
    QString strCurrentPath;       // what is being erased
    int32_t bLongAlgorithm = 0;   // 1 for the long algorithms and for sector and free-space steps
    int32_t bMilestone = 0;       // 1 at every 8192nd step of an overwrite
    int32_t nPass = 0;            // the pass being written (1-based; 0 before the first)
    int32_t nPassCount = 0;       // the passes of the algorithm being written
    QString strPassName;          // what the pass writes ("Random", "0x00", "0x92 0x49 0x24")
    int64_t llFailedItems = 0;    // items that failed so far in the run
    int64_t llItemsTotal = 0;     // files of the run, once counted (0 until then)
    int64_t llReadBackDone = 0;   // bytes read back so far (verification, comparing passes)
    int64_t llReadBackTotal = 0;  // bytes the run reads back in all
    int64_t llReadBackMs = 0;     // milliseconds spent reading back so far
};

// One line of the summary (WM_RESULT_LINE).
struct ResultRecord
{
    QString strPath;
    QString strStatus;
    int64_t llFirst = 0;          // files: run bytes done; free space: its size; volumes: total sectors
    int64_t llSecond = 0;         // files: the file's size; free space: bytes filled; volumes: erased sectors
    QString strReason;            // why a failed or refused item was not erased, in the run's language
    QString strCaption;           // how the summary names the item when its path does not
                                  // ("LABEL (/dev/sdb1)" for an unmounted volume); else empty
};

using ProgressRecordPtr = std::shared_ptr<const ProgressRecord>;
using ResultRecordPtr = std::shared_ptr<const ResultRecord>;

Q_DECLARE_METATYPE(ProgressRecordPtr)
Q_DECLARE_METATYPE(ResultRecordPtr)

// The sending side of the three messages. The erasure worker is one; the erasing operations
// (files, folders, registry traces) are handed one to report through.
class ErasureNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ErasureNotifier(QObject* parent = nullptr) : QObject(parent)
    {
        qRegisterMetaType<ProgressRecordPtr>();
        qRegisterMetaType<ResultRecordPtr>();
    }

    void SendProgress(int64_t itemsDone, int64_t bytesDone, int64_t bytesTotal,
                      const QString& currentPath, const QString& speed, int32_t startClock,
                      int32_t currentClock, int32_t longAlgorithm, int32_t milestone)
    {
        auto rec = std::make_shared<ProgressRecord>();
        rec->llItemsDone = itemsDone;
        rec->llBytesDone = bytesDone;
        rec->llBytesTotal = bytesTotal;
        rec->nStartClock = startClock;
        rec->nCurrentClock = currentClock;
        rec->strSpeed = speed;
        rec->strCurrentPath = currentPath;
        rec->bLongAlgorithm = longAlgorithm;
        rec->bMilestone = milestone;
        emit WM_ERASURE_PROGRESS(std::move(rec));
    }

    void SendResultLine(const QString& path, int64_t first, int64_t second, const QString& status,
                        const QString& reason = QString())
    {
        auto rec = std::make_shared<ResultRecord>();
        rec->strPath = path;
        rec->strStatus = status;
        rec->llFirst = first;
        rec->llSecond = second;
        rec->strReason = reason;
        emit WM_RESULT_LINE(std::move(rec));
    }

signals:
    void WM_ERASURE_PROGRESS(ProgressRecordPtr record);
    void WM_RESULT_LINE(ResultRecordPtr record);
    // notCancelled is 1 when the run ended without a stop request, 0 when it was stopped.
    void WM_ERASURE_FINISHED(int notCancelled);
};
