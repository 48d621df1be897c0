#pragma once
// Page 3 of the settings dialog: the General tab (theme, language, default algorithm and
// verification), the Erase Traces tab and the Ignore File List tab, with one OK that applies
// them all and ends the dialog.
//
// The General tab writes only the values that changed, with one write of the hive. A theme
// change re-themes the open windows at once; a language change waits for a restart, which the
// page offers. The ignore list edited here is the application's list: the next run takes it,
// a run that is going keeps the list it started with.
//
// The Erase Traces tab edits the saved trace selection: a check-box tree over a copy of the
// trace catalogue with the states of the "Setting" file. The catalogue is built on a thread of
// its own at start-up; until it is ready the tab says so and fills in when it is. Only OK writes
// the file, and only when the tab has a list to write: the selection saved before is never lost.

#include "traces/TraceModel.h"
#include "ui/settings/SettingsPage.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

class CVFETreeCtrl;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class TraceCatalogue;

class GeneralSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    enum Tab { TabGeneral = 0, TabEraseTraces = 1, TabIgnoreList = 2 };

    explicit GeneralSettingsPage(CVFESubDlg& dialog);
    ~GeneralSettingsPage() override;

    QString title() const override;
    QSize dialogSize() const override { return QSize(670, 460); }

    // Registers the page with the settings dialog.
    static void install();
    // What the restart advice's Proceed does after the language was written: ends the program
    // with exit code 0. Tests replace it.
    static void setQuitHandler(std::function<void()> handler);

    // The algorithms whose only verification is Total Verification.
    static bool hasOnlyTotalVerification(int algorithm);

    // Where the Erase Traces tab gets the trace catalogue: the build's result to come (not valid:
    // there is none). Called when the page opens; it must not wait. Null restores the program's
    // own build. Tests replace it.
    using TraceCatalogueFuture = std::shared_future<std::shared_ptr<TraceCatalogue>>;
    static void setTraceCatalogueSource(std::function<TraceCatalogueFuture()> source);
    // Runs the settings dialog opened on its Erase Traces tab (the scan summary's link); the
    // dialog's result, or -1 when the program has no settings page.
    static int OpenScanSettings(QWidget* parent);

    // ---- tabs and actions --------------------------------------------------------------------
    void OnGeneralTab();
    void OnEraseTracesTab();
    void OnIgnoreListTab();
    void OnAlgorithmChanged();
    void OnGeneralReset();
    // Stores the General tab's choices that changed; a language change becomes pending.
    void ApplyGeneralSettings();
    void OnSettingsOk();
    // Asks for a file or folder and adds it when the rules allow it (not empty, not a root,
    // allowed to be erased); else tells why not.
    void OnAddIgnoreItem();
    // Adds path as the rules of OnAddIgnoreItem allow; false (and the message) when refused.
    bool AddIgnorePath(const QString& path);
    void OnRemoveIgnoreItems();
    void SaveIgnoreFileList();

    // ---- the Erase Traces tab ------------------------------------------------------------------
    // Rebuilds the tab's list and tree from the catalogue and the "Setting" file.
    void LoadTraceSettings();
    // Rebuilds them with the default states; nothing is stored until OK.
    void ResetTraceSettings();
    // Writes the "Setting" file from the tab's list and releases the tree. Nothing is written
    // while the tab has no list (the catalogue was not ready). False when the file could not be
    // written: the user is told why, and the file saved before stays as it was.
    bool SaveTraceSettings();

    // ---- what the traces pages scan ------------------------------------------------------------
    // The picker of the Windows installation in folder …: asks for the folder and takes it as
    // ChooseTraceInstallation does; a cancelled pick changes nothing.
    void OnBrowseTraceInstallation();
    // Takes folder as the installation to scan (stored on OK) when it holds one; else tells the
    // user why not (what is missing) and keeps the choice as it was. False when refused.
    bool ChooseTraceInstallation(const QString& folder);
    // The folder the tab would store (empty: this desktop).
    QString chosenTraceInstallation() const;

    // ---- what tests look at --------------------------------------------------------------------
    int currentTab() const;
    QComboBox* themeList() const { return m_theme; }
    QComboBox* languageList() const { return m_language; }
    QComboBox* algorithmList() const { return m_algorithm; }
    QComboBox* verificationList() const { return m_verification; }
    QTreeWidget* ignoreView() const { return m_ignoreView; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* tabButton(int tab) const { return m_tabs[tab]; }
    QLabel* resetLink() const { return m_generalReset; }
    QLabel* removeLink() const { return m_removeItems; }
    QPushButton* addButton() const { return m_add; }
    CVFETreeCtrl* traceTree() const { return m_pTraceTree; }
    QLabel* traceResetLink() const { return m_traceReset; }
    QLabel* traceStatus() const { return m_traceStatus; }
    QRadioButton* scanDesktopButton() const { return m_scanDesktop; }
    QRadioButton* scanWindowsButton() const { return m_scanWindows; }
    QLineEdit* scanFolderEdit() const { return m_scanFolder; }
    QPushButton* scanBrowseButton() const { return m_scanBrowse; }
    // True once the tab shows the catalogue (and so has a list that OK saves).
    bool isTraceListReady() const { return m_bTraceListReady; }
    const TraceItemList& traceList() const { return m_traceLists.TraceSettingsList; }

    // The ignore-list file of this program.
    static QString ignoreFilePath();

signals:
    // The Erase Traces tab has its catalogue: the tree is filled, or the status says why not.
    void traceCatalogueArrived();

private:
    QWidget* buildGeneralTab();
    QWidget* buildTracesTab();
    QWidget* buildIgnoreTab();
    void selectTab(int tab);
    void fillVerification(int algorithm);
    void AddIgnoreListRow(const QString& path);
    void fitIgnoreColumns();
    void reloadIgnoreRows();
    void waitForTraceCatalogue();
    void stopWaitingForTraceCatalogue();
    void onTraceCatalogue(std::shared_ptr<TraceCatalogue> catalogue);
    void showTraceList();
    QString traceSettingPath() const;
    // Stores the scan choice when it changed and starts the catalogue of the chosen installation;
    // true when it changed.
    bool ApplyTraceInstallation();

    QPushButton* m_tabs[3] = {};
    QStackedWidget* m_stack = nullptr;
    QComboBox* m_theme = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_algorithm = nullptr;
    QComboBox* m_verification = nullptr;
    QLabel* m_generalReset = nullptr;
    QPushButton* m_add = nullptr;
    QTreeWidget* m_ignoreView = nullptr;
    QLabel* m_removeItems = nullptr;
    QPushButton* m_ok = nullptr;
    int m_nIgnoreRowCount = 0;
    bool m_bIgnoreTabShown = false;

    QFrame* m_traceFrame = nullptr;        // 365
    QStackedWidget* m_traceStack = nullptr;
    QLabel* m_traceStatus = nullptr;       // while the catalogue is being built
    CVFETreeCtrl* m_pTraceTree = nullptr;  // 364
    QLabel* m_traceReset = nullptr;        // 408
    QRadioButton* m_scanDesktop = nullptr;
    QRadioButton* m_scanWindows = nullptr;
    QLineEdit* m_scanFolder = nullptr;     // the chosen folder, set by the picker only
    QPushButton* m_scanBrowse = nullptr;
    std::shared_ptr<TraceCatalogue> m_catalogue;
    // The tree edits the selection in a list of the tab's own: the traces page replaces the
    // catalogue's list when its scan ends, which may happen while this dialog is open.
    TraceLists m_traceLists;
    bool m_bTraceListReady = false;
    // Waits for a catalogue that is still being built; stopped and joined when the page goes.
    std::thread m_catalogueWaiter;
    std::atomic<bool> m_stopCatalogueWaiter{false};
};
