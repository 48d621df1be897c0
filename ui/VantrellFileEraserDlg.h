#pragma once
// The main window: a frameless window with its own title band and menu strip, a left pane with
// one item per erasure mode, a right pane that holds the page of the current mode, and a bottom
// bar with Erase Now, Stop, OK and Next (at most one of them visible).
//
// A run is started by Erase Now: the page's selection becomes the application's erase list,
// the user confirms, the hidden summary page and the progress page are created in the right
// pane, and the progress page starts the erasure worker. While a run or a file search is active
// every mode, menu and close command does nothing.

#include "app/EraseMode.h"
#include "engine/WorkerMessages.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/CEraserSummaryDlg.h"
#include "ui/traces/CScanSummaryDlg.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QThread>
#include <array>
#include <atomic>
#include <memory>
#include <functional>
#include <map>

class CRightViewDlg;
struct TraceRunSummary;
class CStaticControl;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class RunRecorder;

class CVantrellFileEraserDlg : public QDialog
{
    Q_OBJECT
public:
    // Mode command ids (and control ids of the left-pane items).
    enum Command {
        CmdEraseTraces = 100,
        CmdEraseDeletedData = 101,
        CmdEraseFilesFolders = 102,
        CmdScheduleErasure = 103,
        CmdEraseVolume = 104,
        CmdReports = 105,
        CmdEraseDisk = 108,
        CmdStop = 1031,
        CmdEraseNow = 1032,
        CmdOk = 1033,
        CmdNext = 1034,
        CmdMenu = 1003,
        CmdSettings = 1005,
        CmdAbout = 1007,
        CmdHelp = 1009,
        CmdUpdate = 1011,
        CmdCloud = 1016,
        CmdClose = 1017,
        CmdMinimize = 1058,
    };

    // Starts the progress page of a run in the right pane. It must start the erasure worker over
    // the application's erase list, deliver the worker's result lines to summary and its end to
    // OnErasureFinished.
    using ProgressStarter = std::function<QWidget*(QWidget* pane, CEraserSummaryDlg* summary,
                                                   CVantrellFileEraserDlg* mainWindow)>;

    explicit CVantrellFileEraserDlg(QWidget* parent = nullptr);
    ~CVantrellFileEraserDlg() override;

    // Where the runs of this window record their rows and documents (must outlive every run);
    // null records nothing.
    static void setRunRecorder(RunRecorder* recorder);
    // Handlers of the menu-strip commands whose windows other parts of the program provide
    // (settings, About, help, update, cloud). A command without a handler does nothing.
    void setCommandHandler(int commandId, std::function<void()> handler);
    // The offer to automate trace erasure after a traces run: tracesTaskMissing tells whether no
    // scheduled task "EraseTraces" exists, offer shows the settings dialog's automation offer.
    // Without them the settings dialog's offer page is shown where ProcessCompletedPage has its
    // offer enabled (the program enables it at start).
    static void setAutomationOffer(std::function<bool()> tracesTaskMissing, std::function<void()> offer);

    // ---- look ----------------------------------------------------------------------------------
    void ApplyTheme();
    void LayoutMenuStrip();
    void LoadButtonTexts();
    void CreateLeftPaneItems();
    void LayoutSeparator();
    void UpdateLeftPaneImages();
    void StyleBottomButtons();

    // ---- commands ------------------------------------------------------------------------------
    // Runs a command by id as its control would (mode items, buttons, menu icons).
    void runCommand(int commandId);
    void OnEraseTraces();
    void OnEraseDeletedData();
    void OnEraseFilesFolders();
    void OnScheduleErasure();
    void OnEraseVolume();
    void OnReports();
    void OnEraseDisk();
    void OnEraseNow();
    void RunEraseNow();
    void OnStop();
    void OnOkButton();
    void OnNextButton();
    void OnMenuToggle();
    void OnCloseButton();
    // The update command: the update wizard; ends the program when the installer was started.
    void OnCheckForUpdates();
    void HideBottomButtons();
    // The confirmation's main text: the question, and what exactly the run will erase (files and
    // folders, traces, free space, volumes, disks).
    QString confirmationText(EraseMode mode, const QString& question) const;
    // The traces run: per program and person the checked leaves, the user's own data among them
    // and the homes it reaches.
    static QString tracesConfirmation(const TraceRunSummary& summary);
    // The files-and-folders run: number, size and first paths of the queued items, algorithm and
    // verification.
    static QString filesConfirmation();

    // ---- messages --------------------------------------------------------------------------------
    // notCancelled: 1 when the run ended without a stop request.
    void OnErasureFinished(int notCancelled);
    void OnThemeChanged(int theme);
    void OnShowNextButton();
    void OnLanguageChanged();
    void OnCloudState(int connected);
    // True while a sign-in to the cloud is waiting for its answer.
    bool isCloudSignInRunning() const { return m_cloudSignIn != nullptr; }

    // ---- what tests and other windows look at ------------------------------------------------
    CEraseFileFolderDlg* filesPage() const { return m_filesPage; }
    // The Erase Traces page (null in the other modes).
    CRightViewDlg* tracesPage() const;
    // The scan summary shown after the traces page's scan (null when none is open).
    CScanSummaryDlg* scanSummary() const { return m_scanSummary; }
    CEraserSummaryDlg* summaryPage() const { return m_summaryPage; }
    QWidget* progressPage() const { return m_progressPage; }
    // The page the right pane shows now (null while none).
    QWidget* currentPage() const;
    QGroupBox* rightPane() const { return m_pane; }
    QPushButton* button(int commandId) const;
    CStaticControl* modeItem(int commandId) const;
    bool isStripExpanded() const { return m_bStripExpanded != 0; }
    QWidget* control(int controlId) const;

signals:
    // A run has ended and the summary shows (after OnErasureFinished).
    void runFinished(int notCancelled);

public:
    // The right pane's area that a page fills.
    QRect paneRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab goes through the mode list, the page, the bottom buttons, the menu strip and the
    // window's buttons, in that order.
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // Closing during a run: asks the user; on yes asks the run to stop, and the window closes
    // when the run has ended (OnErasureFinished). True when the window may close now; false
    // (the window stays for now) on no, on yes while the run winds down, or while a file search
    // runs.
    bool stopRunForClose();
    // True while the run of the progress page is going (asked of its run controller).
    bool isRunGoing() const;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

signals:
    // The answer of a sign-in came and the cloud icon shows it.
    void cloudSignInFinished(bool signedIn);

private:
    void OnInitDialog();
    // Signs in to the cloud on a thread of its own; the icon follows the answer.
    void startCloudSignIn();
    void buildControls();
    bool isBusy() const;
    void enterMode(EraseMode mode);
    void destroyPages();
    void showPage(QWidget* page, bool focus);
    QPixmap modeItemImage(int commandId, bool selected) const;
    void callHandler(int commandId);
    // An arrow key on the focused mode item: the mode above or below it is entered.
    bool isModeListKey(QWidget* watched, int key);

public:
    // The controls that Tab visits now, in order.
    QList<QWidget*> tabOrder() const;

private:

    // title band and menu strip
    QWidget* m_titleBand = nullptr;          // 1000
    QLabel* m_title = nullptr;               // 1022
    QLabel* m_icon = nullptr;                // 1041
    CStaticControl* m_menu = nullptr;        // 1003
    QLabel* m_sep1006 = nullptr;
    CStaticControl* m_settings = nullptr;    // 1005
    CStaticControl* m_update = nullptr;      // 1011
    CStaticControl* m_cloud = nullptr;       // 1016
    CStaticControl* m_about = nullptr;       // 1007
    QLabel* m_sep1010 = nullptr;
    QLabel* m_sep1008 = nullptr;
    CStaticControl* m_help = nullptr;        // 1009
    CStaticControl* m_minimize = nullptr;    // 1058
    CStaticControl* m_maximize = nullptr;    // 1055
    CStaticControl* m_close = nullptr;       // 1017
    QLabel* m_logo = nullptr;                // 1004
    // left pane, right pane, bottom bar
    QLabel* m_selectLabel = nullptr;         // 1023
    QFrame* m_vSeparator = nullptr;          // 1021
    QFrame* m_hSeparator = nullptr;          // 1020
    QGroupBox* m_pane = nullptr;             // 1038
    QPushButton* m_stop = nullptr;           // 1031
    QPushButton* m_eraseNow = nullptr;       // 1032
    QPushButton* m_ok = nullptr;             // 1033
    QPushButton* m_next = nullptr;           // 1034
    std::map<int, CStaticControl*> m_modeItems;

    // pages of the right pane (only one shows at a time)
    QPointer<CEraseFileFolderDlg> m_filesPage;
    QPointer<CEraserSummaryDlg> m_summaryPage;
    QPointer<QWidget> m_progressPage;
    QPointer<QWidget> m_modePage;            // modes whose pages are not built yet
    QPointer<CScanSummaryDlg> m_scanSummary;

    std::map<int, std::function<void()>> m_handlers;
    int m_bStripExpanded = 1;
    bool m_bDragging = false;
    QPoint m_ptLastDrag;
    bool m_bCloudConnected = false;
    bool m_bCloseWhenRunEnds = false;
    std::unique_ptr<QThread> m_cloudSignIn;
    std::atomic<int> m_cloudSignInStop{0};
    bool m_bCloudSignInAgain = false;
    // True while the arrow keys change the mode: the traces scan then waits until the
    // selection rests, so that arrowing through the list starts no scan.
    bool m_bModeByArrowKey = false;
};

// Shows the main window modally (the program's main loop) and returns when it closes.
int RunMainWindow();
