#pragma once
// The progress dialog of an interactive erasure run. It sums the job list, lays out its
// controls, resets the run flags and starts the erasure worker on a thread of its own; while the
// run lasts it shows the percentage of bytes done, and at the end it hides itself and shows the
// summary page. It never closes under a running worker: closing asks the user and asks the run
// to stop; the dialog closes when the run has ended, and the event loop goes on meanwhile.

#include "engine/ErasureWorker.h"
#include "engine/RunController.h"
#include "engine/WorkerMessages.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QLabel;
class QProgressBar;
class QThread;

class WipingWizard : public QDialog
{
    Q_OBJECT
public:
    explicit WipingWizard(QWidget* parent = nullptr);
    ~WipingWizard() override;

    // Starts a run of jobs with settings, recording through recorder (which must outlive the run).
    // summaryPage, when given, is shown at the end of the run.
    void OnInitDialog(QList<ErasureWorker::Job> jobs, ErasureWorker::Settings settings,
                      RunRecorder& recorder, QWidget* summaryPage = nullptr);
    // Progress of the run: the bar and the percentage follow bytes done.
    void OnProgress(ProgressRecordPtr record);
    // The line under the bar: the pass with its name, the speed, the time left and the items
    // failed so far.
    void OnRunProgress(const RunController::Progress& progress);
    // The text of that line in the run's language.
    static QString progressDetails(const RunController::Progress& progress, int language);
    // A duration as the line shows it: "1:02:03", or "2:03" below an hour.
    static QString durationText(int64_t seconds);
    // The end of the run: hides the dialog and shows the summary page.
    void OnEraseFinished();

    // True from the start of a run until its end has been reported.
    bool isRunning() const;
    // Asks the run to stop (Stop, or a close); its end is reported by eraseFinished().
    void requestStop();
    // Asks the running worker to stop and waits until it has ended (blocks: for going away).
    void stopAndWait();
    // The worker of the current or last run (null before the first run).
    ErasureWorker* worker() const { return m_run.worker(); }
    // The run this page presents: the summary page reads how it ended from it.
    const RunController& run() const { return m_run; }
    // Smaller file chunks for the runs started from now on, for tests that stop a run inside a
    // file.
    void setFileChunkSectors(int32_t sectors) { m_run.setFileChunkSectors(sectors); }
    void setProgressInterval(int ms) { m_run.setProgressInterval(ms); }

    // The display form of a path, at most about 50 characters.
    static QString ShortenPath(const QString& path, int maxLength = 50, int nameLength = 33);
    // The question before a running erasure is stopped, by language (m_nLanguage numbering).
    static QString stopQuestionText(int language);
    // Heading of the run by mode and language.
    static QString headingText(EraseMode mode, int language);

    int64_t m_llTotalBytes = 0;
    int m_nRunAlgorithm = 0;
    int m_nRunVerification = 0;

    QLabel* m_pictureStatic = nullptr;
    QLabel* m_headingStatic = nullptr;
    QLabel* m_statusStatic = nullptr;
    QLabel* m_infoStatic = nullptr;
    QLabel* m_percentStatic = nullptr;
    QProgressBar* m_progressBar = nullptr;

signals:
    // Relayed from the worker, on the user-interface thread.
    void resultLine(ResultRecordPtr record);
    void eraseFinished(int notCancelled);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // Asks the user whether the running erasure may be stopped.
    virtual bool confirmStop();

private:
    void layoutControls(EraseMode mode, int language);
    void connectRun();
    // A close during a run: true when the dialog may close now; otherwise the user refused, or
    // the run was asked to stop and the dialog closes at its end.
    bool stopRunForClose();

    RunController m_run;
    QPointer<QWidget> m_summaryPage;
    bool m_bFinished = true;
    bool m_bCloseWhenFinished = false;
    int m_nLanguage = 0;
};
