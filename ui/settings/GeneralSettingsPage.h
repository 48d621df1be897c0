#pragma once
// Page 3 of the settings dialog: the General tab (theme, language, default algorithm and
// verification), the Erase Traces tab and the Ignore File List tab, with one OK that applies
// them all and ends the dialog.
//
// The General tab writes only the values that changed, with one write of the hive. A theme
// change re-themes the open windows at once; a language change waits for a restart, which the
// page offers. The ignore list edited here is the application's list: the next run takes it,
// a run that is going keeps the list it started with.

#include "ui/settings/SettingsPage.h"

#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

class GeneralSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    enum Tab { TabGeneral = 0, TabEraseTraces = 1, TabIgnoreList = 2 };

    explicit GeneralSettingsPage(CVFESubDlg& dialog);

    QString title() const override;
    QSize dialogSize() const override { return QSize(670, 460); }

    // Registers the page with the settings dialog.
    static void install();
    // What the restart advice's Proceed does after the language was written: ends the program
    // with exit code 0. Tests replace it.
    static void setQuitHandler(std::function<void()> handler);

    // The algorithms whose only verification is Total Verification.
    static bool hasOnlyTotalVerification(int algorithm);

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

    // The ignore-list file of this program.
    static QString ignoreFilePath();

private:
    QWidget* buildGeneralTab();
    QWidget* buildTracesTab();
    QWidget* buildIgnoreTab();
    void selectTab(int tab);
    void fillVerification(int algorithm);
    void AddIgnoreListRow(const QString& path);
    void reloadIgnoreRows();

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
};
