#pragma once
// The page of the files-and-folders mode. The user collects files and folders by dropping them
// from a file manager, by picking one in the file picker, or by the pattern search; every path
// becomes one checkable row. Erase Now hands the checked rows to the erase list.
//
// Row i of the list belongs to entry i of theApp().m_selectedPaths; rows are only ever appended
// (on the user-interface thread), so the two stay in step. Paths keep their case.

#include <QWidget>
#include <atomic>
#include <functional>

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class CStaticControl;
class QThread;

class CEraseFileFolderDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CEraseFileFolderDlg(QWidget* parent = nullptr);
    ~CEraseFileFolderDlg() override;

    // Paths dropped on the page, in drop order.
    void OnDropFiles(const QStringList& paths);
    // Browse (the Add Items button and the add picture).
    void OnAddItems();
    void OnSelectAll();
    // Appends one row for path.
    void AddPathRow(const QString& path);
    // The Erase Now hand-over: queues the checked rows; false (after telling the user) when no
    // row is checked.
    bool AddCheckedItems();

    // Why the page does not take text (a string id of the protection policy's reasons, the same
    // the run would give later), 0 when it takes it. decided: what the text names, as the row
    // holds it (the text itself unless it reaches its entry through a link, as "link/" does);
    // folder: whether that is a folder.
    static int RefusalOf(const QString& text, QString* decided, bool* folder);
    // Empty, "/" or the root of a volume.
    static bool IsRootPath(const QString& path);

    // Subfolders and files inside folder, counted recursively (symlinks are counted as files and
    // never entered), and the bytes of its files.
    struct FolderCount
    {
        int folders = 0;
        int files = 0;
        qint64 bytes = 0;
    };
    static FolderCount CountFolderContents(const QString& folder);

    QTreeWidget* list() const { return m_list; }
    int rowCount() const;
    bool isListView() const;
    QCheckBox* selectAllBox() const { return m_selectAll; }

    // The stop picture of a running search: sets the flag the search polls.
    void OnStopSearch() { m_bStopSearch = 1; }
    bool stopSearchRequested() const { return m_bStopSearch.load() != 0; }
    void clearStopSearch() { m_bStopSearch = 0; }

    // The search link: runs the search page of the settings dialog and, when it gave a folder
    // and a pattern, starts the search.
    void OnSearchLinkClick();
    // Switches to the search view and walks folder for file names that fit pattern on a worker
    // thread; each hit becomes a row. Ends with searchFinished.
    void StartSearch(const QString& folder, const QString& pattern);
    bool isSearching() const { return m_searchThread != nullptr; }

    // Runs the search page modally over the files page; the page writes the application's
    // search folder and pattern. Set by the settings dialog (tests set their own).
    using SearchPageRunner = std::function<int(QWidget* parent)>;
    static void setSearchPageRunner(SearchPageRunner runner);

signals:
    // The search link was clicked.
    void searchRequested();
    // A search ended (stopped or not); its rows are in the list.
    void searchFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPage();
    void layoutControls();
    void showListView(bool withAddButton);
    void showSystemFilesMessage(const QString& reason);
    void showRootMessage(const QString& reason);
    void OnSearchDone(bool protectedFolderMet);

    QLabel* m_title = nullptr;            // 30005
    QLabel* m_instructions = nullptr;     // 30006 (with the small add icon 30008 inline)
    QGroupBox* m_dropArea = nullptr;      // 30007
    CStaticControl* m_addPicture = nullptr; // 30011
    QLabel* m_dropHint = nullptr;         // 30004
    QLabel* m_searchLink = nullptr;       // 30000
    QPushButton* m_addItems = nullptr;    // 30001
    QTreeWidget* m_list = nullptr;        // 30002
    QCheckBox* m_selectAll = nullptr;     // 30009
    CStaticControl* m_stopSearch = nullptr; // 30010
    int m_nRowCount = 0;
    int m_bLastRowIsFolder = 0;
    std::atomic<int> m_bStopSearch{0};
    QThread* m_searchThread = nullptr;
};
