#pragma once
// The update wizard: the first page checks the update server and tells the result, the second
// downloads the package on a worker thread with its progress. The main window opens it from its
// update command and once at start-up when "Check updates at startup" is on; after Finish it
// hands the verified package to the installer command and ends the program.

#include "update/AutoUpdater.h"

#include <QPointer>
#include <QThread>
#include <QWizard>
#include <QWizardPage>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class CUpdateFinalPage;

// Downloads on its own thread; reports through queued signals, never touches a window.
class CUpdateThread : public QThread, public IDownloadProgress
{
    Q_OBJECT
public:
    explicit CUpdateThread(CAutoUpdater& updater, QObject* parent = nullptr);
    void downloadStarted(qint64 remoteSize) override;
    void downloadProgress(qint64 received, const QString& elapsedText, const QString& rateText) override;

signals:
    void transferStarted(qint64 remoteSize);
    void transferProgress(qint64 received, const QString& elapsedText, const QString& rateText);
    void downloadFinished(int result);

protected:
    void run() override;

private:
    CAutoUpdater& m_updater;
};

class CUpdateProcessPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CUpdateProcessPage(CAutoUpdater& updater, QWidget* parent = nullptr);
    // Runs the check (on this thread) and shows its result.
    void OnInitDialog();
    int checkResult() const { return m_nCheckResult; }
    bool isComplete() const override;

private:
    void OnAutoUpdateClicked(bool checked);

    CAutoUpdater& m_updater;
    QLabel* m_title = nullptr;        // 1043
    QLabel* m_picture = nullptr;      // 1042
    QLabel* m_message = nullptr;      // 1044
    QLabel* m_whatsNew = nullptr;     // 1045
    QLabel* m_upgradeLink = nullptr;  // 1046
    QCheckBox* m_autoUpdate = nullptr; // 1047
    int m_nCheckResult = 0;
};

class CUpdateFinalPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CUpdateFinalPage(CAutoUpdater& updater, QWidget* parent = nullptr);
    ~CUpdateFinalPage() override;
    // OnSetActive: resets the progress and starts the download after one second.
    void initializePage() override;
    void cleanupPage() override;
    bool isComplete() const override;
    // Cancel while the download runs asks first; true when the wizard may close.
    bool OnQueryCancel();
    bool downloadRunning() const { return m_thread && m_thread->isRunning(); }
    int downloadResult() const { return m_nResult; }

private:
    void startDownload();
    void onFinished(int result);
    void stopWorker();

    CAutoUpdater& m_updater;
    QLabel* m_picture = nullptr;      // 1042
    QLabel* m_title = nullptr;        // 1048
    QLabel* m_wait = nullptr;         // 1049
    QLabel* m_saving = nullptr;       // 1050
    QProgressBar* m_progress = nullptr; // 1051
    QLabel* m_elapsedLabel = nullptr; // "Time elapsed:"
    QLabel* m_rateLabel = nullptr;    // 1052
    QLabel* m_elapsed = nullptr;      // 1053
    QLabel* m_state = nullptr;        // 1054
    QLabel* m_rate = nullptr;         // 1056
    CUpdateThread* m_thread = nullptr;
    int m_nGeneration = 0;            // a Back before the delayed start cancels that start
    bool m_bDone = false;
    int m_nResult = -1;
};

class CUpdatePropertySheet : public QWizard
{
    Q_OBJECT
public:
    explicit CUpdatePropertySheet(CAutoUpdater& updater, QWidget* parent = nullptr);
    CUpdateProcessPage* processPage() const { return m_process; }
    CUpdateFinalPage* finalPage() const { return m_final; }
    void reject() override;

private:
    CAutoUpdater& m_updater;
    CUpdateProcessPage* m_process = nullptr;
    CUpdateFinalPage* m_final = nullptr;
};

// The application's updater (created on first use).
CAutoUpdater& AppUpdater();
// The update command: runs the wizard modally over parent; true when a verified package was
// handed to the installer, and the program is to end.
bool RunUpdateWizard(QWidget* parent);
// The start-up check: when "AutoUpdate" is 1, checks and, when an update is offered, runs the
// wizard. True when the program is to end (the installer was started).
bool RunStartupUpdateCheck(QWidget* parent);
