#pragma once
// The progress dialog of an interactive erasure run. It sums the job list, lays out its
// controls, resets the run flags and starts the erasure worker on a thread of its own; while the
// run lasts it shows the percentage of bytes done, and at the end it hides itself and shows the
// summary page. It never closes under a running worker: closing asks the user, stops the run
// and waits for its end.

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
    // The end of the run: hides the dialog and shows the summary page.
    void OnEraseFinished();

    // True from the start of a run until the worker has ended.
    bool isRunning() const;
    // Asks the running worker to stop and waits until it has ended.
    void stopAndWait();
    // The worker of the current or last run (null before the first run).
    ErasureWorker* worker() const { return m_run.worker(); }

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

    RunController m_run;
    QPointer<QWidget> m_summaryPage;
    bool m_bFinished = true;
    int m_nLanguage = 0;
};
