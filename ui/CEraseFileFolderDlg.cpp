/*
 * Collects the files and folders a user wants erased and turns the checked ones into erase jobs.
 * Paths arrive by drop, by picker or from a pattern search; the first two pass RefusalOf, and all
 * of them end in AddPathRow. That method adds one list row and one entry of the application's
 * m_selectedPaths, and AddCheckedItems later pairs them by index, so the two must grow together. A
 * search walks on its own thread and posts its hits to the page, while SearchRunning keeps drops
 * and the picker from adding rows in between.
 */
#include "ui/CEraseFileFolderDlg.h"

#include "app/EraseJobList.h"
#include "app/EraseJobTarget.h"
#include "app/MessageBox.h"
#include "app/ShellHelpers.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "engine/FileSearch.h"
#include "engine/ProtectedPaths.h"
#include "platform/FileWalk.h"
#include "platform/Volumes.h"
#include "ui/CStaticControl.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <QUrl>

namespace {

// The same names as whole subfolder names skipped when counting a folder.
bool isSkippedSubfolder(const QString& lowerPath)
{
    // Expects a path already in lower case. The "/.trash-" test matches anywhere, so
    // "/media/x/.trash-1000/files" is skipped too; the other tests match only the last part of the
    // path.
    return lowerPath.endsWith(QLatin1String("/lost+found")) || lowerPath.contains(QLatin1String("/.trash-"))
        || lowerPath.endsWith(QLatin1String("/.trash")) || lowerPath.endsWith(QLatin1String("/.local/share/trash"));
}

QString cleanPath(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

// A plain label would show "&&" as two characters, so "A && B" from the string table becomes "A &
// B".
QString plainText(int id)
{
    QString s = LoadStringCurrent(id);
    s.replace(QLatin1String("&&"), QLatin1String("&"));
    return s;
}

// The check box of a row sits in ColNo. The header labels and column widths in BuildPage follow
// this order.
enum Column { ColNo = 0, ColName = 1, ColFolder = 2, ColFile = 3, ColSize = 4 };

} // namespace

CEraseFileFolderDlg::CEraseFileFolderDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("filesPage"));
    auto& app = theApp();
    // The path list belongs to the application and can outlive a page. It starts empty here
    // because the new list widget has no rows, and row i must stand for path i.
    app.m_selectedPaths.clear();
    app.m_strSearchFolder.clear();
    app.m_strSearchPattern.clear();
    BuildPage();
    m_nRowCount = 0;
    setAcceptDrops(true);
}

CEraseFileFolderDlg::~CEraseFileFolderDlg()
{
    // The main window never closes during a search; should the page go anyway, the walk ends
    // before the page it reports to.
    if (m_searchThread) {
        // The flag is set before the wait, or the wait would last until the whole folder had been
        // walked. OnSearchDone cannot run for a page that is gone, so the thread and SearchRunning
        // are cleaned up here instead.
        m_bStopSearch = 1;
        m_searchThread->wait();
        delete m_searchThread;
        theApp().SearchRunning = 0;
    }
}

void CEraseFileFolderDlg::BuildPage()
{
    const UiResourceSet& res = UiResourceSet::get();
    const bool dark = Theme::isDark();

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("ctl30005"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(plainText(ids::kEraseFilesAndFolders));
    m_title->setFont(res.font(UiResourceSet::FontTitle));
    QPalette titlePal = m_title->palette();
    titlePal.setColor(QPalette::WindowText, Theme::pageTitle());
    m_title->setPalette(titlePal);
    m_title->setFocusPolicy(Qt::StrongFocus);

    // Our own instruction text: its gap of blanks holds the small add icon.
    m_instructions = new QLabel(this);
    m_instructions->setObjectName(QStringLiteral("ctl30006"));
    m_instructions->setFont(res.font(UiResourceSet::FontText));
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Escaping comes first, because it would otherwise turn the image tag added below into visible
    // text. It also means that a doubled "&" has to be looked for in its escaped form.
    QString html = LoadStringCurrent(ids::kFilesPageHint).toHtmlEscaped();
    html.replace(QLatin1String("&amp;&amp;"), QLatin1String("&amp;"));
    // Three or more blanks in a row count as the gap; one or two stay ordinary spacing.
    static const QRegularExpression gap(QStringLiteral(" {3,}"));
    html.replace(gap, QStringLiteral(" <img src=\":/images/add_small.svg\" width=\"16\" height=\"16\" align=\"middle\"> "));
    m_instructions->setTextFormat(Qt::RichText);
    m_instructions->setText(html);

    m_dropArea = new QGroupBox(this);
    m_dropArea->setObjectName(QStringLiteral("ctl30007"));

    m_addPicture = new CStaticControl(30011, this);
    m_addPicture->setHoverImages(Theme::image(QStringLiteral("add_large"), QSize(96, 96)),
                                 Theme::image(QStringLiteral("add_large_hover"), QSize(96, 96)));
    m_addPicture->setToolTip(theApp().m_nLanguage == 1 ? QStringLiteral("Datei und Ordner hinzufügen")
                                                       : QStringLiteral("Add File and Folder"));
    m_addPicture->setKeyboardActivatable(true);
    m_addPicture->setAccessibleName(plainText(ids::kAddItems));
    connect(m_addPicture, &CStaticControl::clicked, this, [this] { OnAddItems(); });

    m_dropHint = new QLabel(this);
    m_dropHint->setObjectName(QStringLiteral("ctl30004"));
    m_dropHint->setTextFormat(Qt::PlainText);
    m_dropHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_dropHint->setText(plainText(ids::kDragAndDropHint));
    m_dropHint->setFont(res.font(UiResourceSet::FontButton));
    QPalette hintPal = m_dropHint->palette();
    hintPal.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(30, 144, 255));
    m_dropHint->setPalette(hintPal);

    m_searchLink = new QLabel(this);
    m_searchLink->setObjectName(QStringLiteral("ctl30000"));
    m_searchLink->setFont(res.font(UiResourceSet::FontText));
    m_searchLink->setTextFormat(Qt::RichText);
    m_searchLink->setText(
        QStringLiteral("<a href=\"search\">%1</a>").arg(plainText(ids::kSearchAndErase).toHtmlEscaped()));
    m_searchLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_searchLink, &QLabel::linkActivated, this, [this] {
        // Receivers connected directly to this signal run before the search page opens.
        emit searchRequested();
        OnSearchLinkClick();
    });

    m_addItems = new QPushButton(this);
    m_addItems->setObjectName(QStringLiteral("ctl30001"));
    m_addItems->setText(plainText(ids::kAddItems));
    m_addItems->setFont(res.font(UiResourceSet::FontText));
    m_addItems->setAutoDefault(false);
    // Stays hidden until showListView(true); before that the large picture does the same job.
    m_addItems->hide();
    connect(m_addItems, &QPushButton::clicked, this, [this] { OnAddItems(); });

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ctl30002"));
    m_list->setFont(res.font(UiResourceSet::FontText));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({plainText(ids::kNumberColumn), plainText(ids::kName), plainText(ids::kFolder),
                             plainText(ids::kFile), plainText(ids::kSize)});
    m_list->header()->setSectionsClickable(false);
    static constexpr int kWidths[] = {50, 300, 80, 80, 100};
    for (int c = 0; c < 5; ++c)
        m_list->setColumnWidth(c, kWidths[c]);
    m_list->hide();

    m_selectAll = new QCheckBox(this);
    m_selectAll->setObjectName(QStringLiteral("ctl30009"));
    m_selectAll->setText(plainText(ids::kSelectAll));
    m_selectAll->setFont(res.font(UiResourceSet::FontText));
    // Starts checked because AddPathRow adds each row checked.
    m_selectAll->setChecked(true);
    m_selectAll->hide();
    // Not automatic: the click decides from the box's state before the click.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] {
        // Qt has already flipped the box when clicked arrives, so this flips it back. OnSelectAll
        // then reads the old state and sets the new one. setChecked does not emit clicked, so the
        // handler is not entered again.
        m_selectAll->setChecked(!m_selectAll->isChecked());
        OnSelectAll();
    });

    m_stopSearch = new CStaticControl(30010, this);
    m_stopSearch->setPixmap(Theme::image(QStringLiteral("stop_search"), QSize(15, 15)));
    m_stopSearch->hide();
    connect(m_stopSearch, &CStaticControl::clicked, this, [this] { OnStopSearch(); });

    // Tab goes from the list (or the picture that stands for it) to what lies below it.
    setTabOrder(m_addPicture, m_list);
    setTabOrder(m_list, m_selectAll);
    setTabOrder(m_selectAll, m_searchLink);
    setTabOrder(m_searchLink, m_addItems);

    // Enter and Escape never act on the page.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // The loop above reaches only children that exist by now; a control created after this point
    // would need the filter installed separately.
    installEventFilter(this);

    layoutControls();
    m_title->setFocus();
}

void CEraseFileFolderDlg::layoutControls()
{
    const int w = width();
    const int h = height();
    m_title->setGeometry(15, 5, qMax(300, w - 30), 40);
    m_instructions->setGeometry(15, 45, qMax(50, w - 30), 74);
    // The list and the drop area share this rectangle, as one replaces the other. It leaves 130
    // pixels above and 90 below: a page of 800 by 600 gives 770 by 380.
    const QRect area(15, 130, qMax(50, w - 30), qMax(60, h - 90 - 130));
    m_dropArea->setGeometry(area);
    m_list->setGeometry(area);
    const QSize pic = m_addPicture->size().isEmpty() ? QSize(96, 96) : m_addPicture->size();
    // The picture is centred after 60 pixels are set aside for the hint under it. With an area 380
    // high and a picture of 96, picY is 130 + (380 - 96 - 60) / 2 = 242. In a low area the offset
    // stays at least 10.
    const int picY = area.y() + qMax(10, (area.height() - pic.height() - 60) / 2);
    m_addPicture->move(area.x() + (area.width() - pic.width()) / 2, picY);
    m_dropHint->setGeometry(area.x() + 10, picY + pic.height() + 12, area.width() - 20, 40);
    // QRect::bottom() is the last row inside the rectangle, so the 800 by 600 page has 509 there
    // and the line of controls starts at 523.
    const int lineY = area.bottom() + 14;
    m_selectAll->setGeometry(15, lineY, 150, 30);
    // The link moves to the left edge while the check box is not visible. Code that shows or hides
    // the box therefore has to call layoutControls afterwards.
    m_searchLink->setGeometry(m_selectAll->isVisible() ? 175 : 15, lineY, 180, 30);
    const int buttonWidth = qMax(122, m_addItems->sizeHint().width() + 16);
    m_addItems->setGeometry(w - 15 - buttonWidth, lineY, buttonWidth, 30);
    m_stopSearch->setGeometry(w - 30, lineY + 9, 15, 15);
}

void CEraseFileFolderDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

bool CEraseFileFolderDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The search link opens with Return, as a link does.
        if (watched == m_searchLink && key != Qt::Key_Escape)
            return QWidget::eventFilter(watched, event);
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the rules ------------------------------------------------------------------------------------

int CEraseFileFolderDlg::RefusalOf(const QString& text, QString* decided, bool* folder)
{
    // What the row names is decided once, from the text exactly as given: a link given with a
    // trailing "/" names its target, and the target is what the rules judge and the row holds.
    const platform::fs::ChosenEntry chosen = platform::fs::chooseEntry(text);
    *decided = chosen.type == platform::fs::EntryType::Missing ? text : chosen.path;
    *folder = chosen.type == platform::fs::EntryType::Directory;
    // Both out parameters are set by now, whatever the result. Callers take 0 as permission and
    // pass other values to LoadStringCurrent, so each reason doubles as a string id. A missing
    // entry leaves here, before the checks that need something on disk.
    if (chosen.type == platform::fs::EntryType::Missing)
        return platform::fs::endsInDotName(text) ? int(ids::kRefusedDotName) : int(ProtectedPaths::ReasonNothing);
    if (IsRootPath(*decided))
        return ProtectedPaths::ReasonMountRoot;
    // The one protection policy: the same answer the run gives for this entry later.
    return ProtectedPaths::current().chosenRefusal(*decided, *folder, EraseSourceFiles);
}

bool CEraseFileFolderDlg::IsRootPath(const QString& path)
{
    // An empty path counts as a root, so it is turned down rather than judged further.
    if (path.isEmpty())
        return true;
    // Cleaned only for the comparison, so "/mnt/usb/" matches the mount point "/mnt/usb". The
    // cleaning works on the text alone and resolves no links.
    const QString clean = cleanPath(path);
    if (clean == QLatin1String("/"))
        return true;
    // The volumes are listed afresh on each call, so one mounted while the page is open is
    // recognised as well.
    for (const auto& volume : platform::volumes::listVolumes())
        if (cleanPath(volume.mountPoint) == clean)
            return true;
    return false;
}

CEraseFileFolderDlg::FolderCount CEraseFileFolderDlg::CountFolderContents(const QString& folder)
{
    // The folder itself is not counted, only what is in it. One subfolder holding files of 10 and
    // 20 bytes and a link gives 1 folder, 3 files and 30 bytes.
    FolderCount count;
    QDir dir(folder);
    // Hidden entries are asked for explicitly, since QDir leaves them out by default. The System
    // flag adds broken links and special files such as FIFOs, which then count as files.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        if (entry.isDir() && !entry.isSymLink()) {
            // A skipped folder is neither counted nor entered.
            if (isSkippedSubfolder(path.toLower()))
                continue;
            ++count.folders;
            // Only real directories get here. A link to a directory takes the other branch, so a
            // link that points back up the tree cannot make this recursion endless.
            const FolderCount inner = CountFolderContents(path);
            count.folders += inner.folders;
            count.files += inner.files;
            count.bytes += inner.bytes;
        } else {
            // A link counts as one file without bytes, because its size would be that of its
            // target.
            ++count.files;
            if (!entry.isSymLink())
                count.bytes += entry.size();
        }
    }
    return count;
}

// ---- rows ------------------------------------------------------------------------------------------

int CEraseFileFolderDlg::rowCount() const
{
    return m_list->topLevelItemCount();
}

bool CEraseFileFolderDlg::isListView() const
{
    // Asks whether the list was hidden explicitly. isVisible() would also be false while the page
    // around it is not shown.
    return !m_list->isHidden();
}

void CEraseFileFolderDlg::AddPathRow(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is treated as a single file: its row shows 0 folders and 1 file, and its
    // target is not walked.
    const bool folder = info.isDir() && !info.isSymLink();
    FolderCount count;
    if (folder)
        count = CountFolderContents(path);
    m_bLastRowIsFolder = folder ? 1 : 0;

    // The entry and the row created below must get the same index. Adding, removing or sorting one
    // without the other would make AddCheckedItems erase a different path from the one that is
    // ticked.
    theApp().m_selectedPaths.append(path);
    ++m_nRowCount;
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(ColNo, QStringLiteral("%1 .").arg(m_nRowCount));
    item->setText(ColName, path);
    item->setToolTip(ColName, path);
    item->setText(ColFolder, folder ? QStringLiteral("%1 ").arg(count.folders) : QStringLiteral("0 "));
    item->setText(ColFile, folder ? QStringLiteral("%1 ").arg(count.files) : QStringLiteral("1 "));
    item->setText(ColSize, DisplaySize(GetFolderSize(path, folder)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ColNo, Qt::Checked);
    // Row numbers of two and more digits widen their column rather than being cut.
    const int width = m_list->columnWidth(ColNo);
    // Fitting to the contents can also narrow the column, so the larger of both widths is kept:
    // contents of 40 leave a column of 50 alone, contents of 62 widen it to 62.
    m_list->resizeColumnToContents(ColNo);
    m_list->setColumnWidth(ColNo, std::max(width, m_list->columnWidth(ColNo)));
}

void CEraseFileFolderDlg::showListView(bool withAddButton)
{
    m_dropHint->hide();
    m_dropArea->hide();
    m_addPicture->hide();
    m_list->show();
    m_selectAll->show();
    if (withAddButton)
        m_addItems->show();
    // Runs after the check box is shown, because the position of the search link depends on it.
    // Calling the method again with the list already open does no harm.
    layoutControls();
}

void CEraseFileFolderDlg::showSystemFilesMessage(const QString& reason)
{
    ShowMessage(QStringLiteral("Vantrell File Eraser"), reason,
                QStringLiteral("System files will not be added to the erasure list. You can erase user data only"),
                MB_ICON_INFORMATION, MB_LAYOUT_OK);
}

void CEraseFileFolderDlg::showRootMessage(const QString& reason)
{
    const QString title =
        theApp().m_strAppTitle.isEmpty() ? LoadStringCurrent(ids::kAppTitle) : theApp().m_strAppTitle;
    ShowMessage(title, reason, LoadStringCurrent(ids::kRootOrSystemItem), MB_ICON_WARNING, MB_LAYOUT_OK);
}

void CEraseFileFolderDlg::OnDropFiles(const QStringList& paths)
{
    // While the pattern search fills the list, rows come from it alone, so that the list and
    // m_selectedPaths never get out of step.
    if (theApp().SearchRunning.load() != 0)
        return;
    for (const QString& path : paths) {
        // The row gets this decided path rather than the dropped text, so what the rules judged is
        // also what will be erased.
        QString decided;
        bool folder = false;
        const int refusal = RefusalOf(path, &decided, &folder);
        if (refusal == ProtectedPaths::ReasonSystem) {
            // The rest of the drop is ignored; what was added so far stays.
            showSystemFilesMessage(LoadStringCurrent(refusal));
            // Leaves the loop, not the method, so the page still switches to the list below.
            break;
        }
        if (refusal != 0) {
            showRootMessage(LoadStringCurrent(refusal));
            return;
        }
        AddPathRow(decided);
    }
    showListView(true);
}

void CEraseFileFolderDlg::OnAddItems()
{
    if (theApp().SearchRunning.load() != 0)
        return;
    QStringList picked;
    if (!BrowseForFilesAndFolders(&picked, InterfaceTexts()))
        return;   // cancelled
    for (const QString& path : picked) {
        // Each picked path as the picker gave it: never cleaned, trimmed or rewritten.
        QString decided;
        bool folder = false;
        const int refusal = RefusalOf(path, &decided, &folder);
        // Recorded for a refused path too; for an accepted one AddPathRow sets it again.
        m_bLastRowIsFolder = folder ? 1 : 0;
        if (refusal != 0 && refusal != ProtectedPaths::ReasonSystem) {
            // The rest of the choice is not added; what was added so far stays.
            showRootMessage(LoadStringCurrent(refusal));
            return;
        }
        // Comes before the system check, so the list is open even if the first picked path turns
        // out to be a system file.
        showListView(true);
        if (refusal == ProtectedPaths::ReasonSystem) {
            showSystemFilesMessage(LoadStringCurrent(refusal));
            return;
        }
        AddPathRow(decided);
    }
}

void CEraseFileFolderDlg::OnSelectAll()
{
    // The box alone decides, not the rows: if it was checked, every row is cleared, and if it was
    // not, every row is checked, whatever mix they had.
    const bool wasChecked = m_selectAll->isChecked();
    const Qt::CheckState state = wasChecked ? Qt::Unchecked : Qt::Checked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(ColNo, state);
    m_selectAll->setChecked(!wasChecked);
}

bool CEraseFileFolderDlg::AddCheckedItems()
{
    auto& app = theApp();
    bool any = false;
    const EraseJobTarget jobs = app.JobTarget();
    const int rows = m_list->topLevelItemCount();
    // Bounded by both lengths, so a row is used only if it has a path at the same index.
    for (int i = 0; i < rows && i < app.m_selectedPaths.size(); ++i) {
        if (m_list->topLevelItem(i)->checkState(ColNo) != Qt::Checked)
            continue;
        // Says that a row was checked, not that it yielded a job. A checked folder with nothing to
        // collect still makes the method return true.
        any = true;
        CollectFilesUnderPath(jobs, app.m_selectedPaths.at(i), InterfaceTexts());
    }
    // A path listed in two rows (dropped twice, found again by a search) is one job of the run:
    // erased, and counted, once.
    app.EraseList().removeRepeatedJobs();
    if (!any) {
        ShowMessage(LoadStringCurrent(ids::kSelectToErase), QString(), LoadStringCurrent(ids::kSelectAtLeastOneItem),
                    MB_ICON_INFORMATION,
                    MB_LAYOUT_OK);
    }
    return any;
}

// ---- file search -------------------------------------------------------------------------------

namespace {
// A static inside the function is built on first use, so a runner can be set at any time during
// start-up. Until one is set the search link does nothing.
CEraseFileFolderDlg::SearchPageRunner& searchPageRunner()
{
    static CEraseFileFolderDlg::SearchPageRunner runner;
    return runner;
}
} // namespace

void CEraseFileFolderDlg::setSearchPageRunner(SearchPageRunner runner)
{
    searchPageRunner() = std::move(runner);
}

void CEraseFileFolderDlg::OnSearchLinkClick()
{
    auto& app = theApp();
    if (app.SearchRunning.load() != 0 || !searchPageRunner())
        return;
    m_dropArea->setFocus();
    // The search page answers through the two application fields tested next. The constructor and
    // OnSearchDone clear them, so cancelling the page does not start the last finished search
    // again.
    searchPageRunner()(this);
    if (app.m_strSearchFolder.isEmpty() || app.m_strSearchPattern.isEmpty())
        return;   // cancelled, or one of the two left out
    StartSearch(app.m_strSearchFolder, app.m_strSearchPattern);
}

void CEraseFileFolderDlg::StartSearch(const QString& folder, const QString& pattern)
{
    auto& app = theApp();
    // The pointer stays set until OnSearchDone clears it, which limits the page to one walk at a
    // time.
    if (m_searchThread)
        return;
    m_searchLink->hide();
    m_addPicture->hide();
    m_dropHint->hide();
    m_dropArea->hide();
    m_list->show();
    m_stopSearch->show();
    m_stopSearch->raise();
    layoutControls();

    // Set before the thread starts, so no drop or picked file can slip in between the first hits.
    app.SearchRunning = 1;
    // The worker gets the policy and its inputs by value; it reaches the page only through
    // queued calls, so every row is added on this thread.
    const ProtectedPaths policy = ProtectedPaths::current();
    // Hits and the final OnSearchDone are posted from one thread to one object, and Qt delivers
    // such events in the order they were posted. All rows are therefore in the list when
    // OnSearchDone counts them.
    m_searchThread = QThread::create([this, folder, pattern, policy] {
        const FileSearch::Result r = FileSearch::Run(folder, pattern, m_bStopSearch, policy, [this](const QString& hit) {
            QMetaObject::invokeMethod(this, [this, hit] { AddPathRow(hit); }, Qt::QueuedConnection);
        });
        const bool met = r.protectedFolderMet;
        QMetaObject::invokeMethod(this, [this, met] { OnSearchDone(met); }, Qt::QueuedConnection);
    });
    m_searchThread->start();
}

void CEraseFileFolderDlg::OnSearchDone(bool protectedFolderMet)
{
    auto& app = theApp();
    // The call to this method was posted from inside the worker, which may still be returning.
    // Destroying a QThread that is still running ends the program, so the wait has to come before
    // the delete.
    m_searchThread->wait();
    delete m_searchThread;
    // Lets StartSearch run again and tells the destructor that there is nothing left to stop.
    m_searchThread = nullptr;

    m_stopSearch->hide();
    app.SearchRunning = 0;
    // Cleared only after the worker has ended. Left set, it would stop the next search as soon as
    // it began.
    m_bStopSearch = 0;
    m_searchLink->show();
    if (protectedFolderMet)
        app.m_bProtectedFolderMet = true;
    // Counts all rows, including those added before the search, so the message appears only when
    // the list is completely empty.
    if (rowCount() == 0) {
        const bool german = app.m_nLanguage == 1;
        ShowMessage(QStringLiteral("Vantrell File Eraser"), QString(),
                    german ? QStringLiteral("             Keine dateien gefunden")
                           : QStringLiteral("            No files found"),
                    MB_ICON_INFORMATION, MB_LAYOUT_OK);
    } else {
        if (app.m_bProtectedFolderMet) {
            // Cleared before the message, so the same warning is not repeated after the next
            // search.
            app.m_bProtectedFolderMet = false;
            const QString title =
                app.m_strAppTitle.isEmpty() ? LoadStringCurrent(ids::kAppTitle) : app.m_strAppTitle;
            ShowMessage(title, QString(), LoadStringCurrent(ids::kRootOrSystemItem), MB_ICON_WARNING,
                        MB_LAYOUT_OK);
        }
        showListView(true);
    }
    app.m_strSearchFolder.clear();
    app.m_strSearchPattern.clear();
    // Needed for the case without rows, which does not go through showListView.
    layoutControls();
    emit searchFinished();
}

// ---- drag and drop ----------------------------------------------------------------------------------

static QStringList localPaths(const QMimeData* mime)
{
    // An empty result means that the drop is not taken. Two local files and one web address give
    // an empty list, not the two files.
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        // Only local files: a remote URL is never downloaded or erased from here.
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

// The page only reads what is dropped: it takes a drop as a copy (or a link), never as a move,
// which would let the drag source remove its file before it is erased. False when the source
// offers neither.
static bool acceptAsCopyOrLink(QDropEvent* event)
{
    if (localPaths(event->mimeData()).isEmpty())
        return false;
    // possibleActions is a set of flags, and copy is preferred if both are offered. The action
    // must be set explicitly, since the source may have proposed a move.
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    // accept() keeps the action chosen above; acceptProposedAction() would put the source's
    // proposal back.
    event->accept();
    return true;
}

void CEraseFileFolderDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // The three drag handlers use one test, so what is shown as possible during the drag agrees
    // with what dropEvent takes.
    if (!acceptAsCopyOrLink(event))
        event->ignore();
}

void CEraseFileFolderDlg::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptAsCopyOrLink(event))
        event->ignore();
}

void CEraseFileFolderDlg::dropEvent(QDropEvent* event)
{
    if (!acceptAsCopyOrLink(event)) {
        event->ignore();
        return;
    }
    // OnDropFiles may still ignore the paths, for instance during a search. The source was told
    // copy or link, so it has no reason to remove its files in that case either.
    OnDropFiles(localPaths(event->mimeData()));
}
