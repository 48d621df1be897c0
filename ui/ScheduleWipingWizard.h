#pragma once
// The small progress window of an unattended run (a scheduled task or a file-manager action).
// It starts the run over the erase list through its run controller (the worker in its unattended
// mode) at once and, when the worker has ended, sends the recorded run to the cloud account (with
// a bound of its own: a cloud that does not answer never holds the erasure up), then closes
// itself; start-up then ends the program. Its totals are the run's: the bytes and the algorithm
// from the controller's totals, the number of files from the controller's progress once the
// worker has counted them on its own thread. Stop and the close glyph ask the worker to stop; the window never closes while
// the worker still runs, and it never waits for the worker on the user-interface thread except
// for the moment after the worker's last signal.
//
// The window shows a title, a heading, a status line (files counted / files handled), the
// percentage of bytes done, a progress bar and the path being erased.

#include "app/StartupServices.h"
#include "engine/ErasureWorker.h"
#include "engine/RunController.h"
#include "engine/WorkerMessages.h"
#include "schedule/ScheduledLaunch.h"

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class RunRecorder;
class CVantrellFileEraserApp;

class CScheduleWipingWizard : public QDialog
{
    Q_OBJECT
public:
    explicit CScheduleWipingWizard(QWidget* parent = nullptr);
    ~CScheduleWipingWizard() override;

    // Prepares and starts the run over the application's erase list, recording through recorder
    // (which must outlive the run); the erase list is handed to the worker and emptied.
    void OnInitDialog(RunRecorder& recorder);
    // One progress record: percentage, bar and path line.
    void OnProgress(ProgressRecordPtr record);
    // Stop and the close glyph: the run ends as stopped, the window closes when the worker ends.
    void OnStop();

    // Title of the window by language index (English for an index outside 0..6).
    static QString titleText(int language);
    // The status line after handled of counted files have been worked on.
    static QString statusLineText(int language, int64_t counted, int64_t handled);
    // The path as the path line shows it: whole up to 150 characters, else shortened.
    static QString pathLineText(const QString& path);

    // Runs the unattended dialog modally for the application (start-up's dialog runner) and
    // returns how its run ended.
    static ScheduledLaunch::RunEnd RunModal(CVantrellFileEraserApp& app);
    // What the launch steps work on: the erase list, run state, settings and log of app.
    static ScheduledLaunch::Context LaunchContext(CVantrellFileEraserApp& app);
    // Start-up's wait of an unattended start for another copy of the program to end.
    static CopyWait WaitForRunningCopy(CVantrellFileEraserApp& app, const std::function<bool()>& tryAcquire,
                                   const QString& holder = QString());
    // Registers the scheduled and file-manager launch steps with start-up.
    static void installStartupServices(StartupServices& services);
    // The recorder of unattended runs (start-up sets the program's store-and-cloud recorder);
    // null restores the default, which records nothing.
    static void setRunRecorder(RunRecorder* recorder);

    // The longest time the upload after the run may take (the default is a minute).
    static void setCloudUploadBound(int milliseconds);

    bool isRunning() const;
    ErasureWorker* worker() const { return m_run.worker(); }
    // How the run of this window ended, as its run controller tells it (once it has ended).
    ScheduledLaunch::RunEnd runEnd() const;

    int64_t m_llTotalBytes = 0;
    int64_t m_llItemCount = 0;
    int64_t m_llFilesHandled = 0;
    int m_nRunAlgorithm = 0;
    int m_nRunVerification = 0;

    QLabel* m_titleStatic = nullptr;
    QLabel* m_closeGlyph = nullptr;
    QLabel* m_pictureStatic = nullptr;
    QLabel* m_headingStatic = nullptr;
    QLabel* m_statusStatic = nullptr;
    QLabel* m_percentStatic = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_pathStatic = nullptr;
    QPushButton* m_stopButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void onResultLine(ResultRecordPtr record);
    void onRunProgress(const RunController::Progress& progress);
    void onWorkerDone();
    void startCloudUpload(const QString& processId);
    void onCloudUploadDone(bool sent, const QString& reason);

    RunController m_run;
    bool m_bWorkerDone = true;
    RunRecorder* m_recorder = nullptr;
    bool m_bCloudAfterRun = false;
    std::unique_ptr<QThread> m_cloudUpload;
    std::atomic<int> m_cloudUploadStop{0};
    int m_nLanguage = 0;
    QString m_strIgnoredText;
};
