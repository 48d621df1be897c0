/*
 * Runs a scan of the checked traces on a worker thread and shows the result as a check-box tree
 * with a size total. ShowEraseTracesView starts BuildTraceTree, whose thread fills a shared
 * TraceScanJob; onScanDone moves the results into the page and its catalogue's lists, and
 * FillTraceTree builds the view list from them. The tree works on that same list, so the size, the
 * description and the queueing follow its check boxes. While m_scanning is set, no second scan
 * starts and nothing is queued.
 */
#include "ui/traces/CRightViewDlg.h"

#include "app/MessageBox.h"
#include "app/EraseJobTarget.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "traces/TraceCatalogueService.h"
#include "traces/TraceRun.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"
#include "ui/traces/CVFETreeCtrl.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QThread>

// What the scan's thread and the page share: the page may be gone when the thread ends, so the
// thread owns nothing of the page and the page only reads the job when its end is delivered.
struct TraceScanJob
{
    // Atomic because the page sets it while the scan's thread reads it.
    std::atomic<int> stop{0};
    // This and result need no lock: the thread writes them before it ends, and the page reads them
    // after its finished signal.
    std::shared_ptr<TraceCatalogue> catalogue;
    TraceScanResult result;
};

CRightViewDlg::CRightViewDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("eraseTracesPage"));
    const UiResourceSet& res = UiResourceSet::get();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("c20036"));
    m_title->setFont(res.font(UiResourceSet::FontTitle));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("c20037"));
    m_description->setFont(res.font(UiResourceSet::FontText));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("c20039"));
    m_tree = new CVFETreeCtrl(CVFETreeCtrl::ViewTreeId, nullptr, this);
    m_tree->setObjectName(QStringLiteral("c2"));
    m_tree->setFont(res.font(UiResourceSet::FontText));
    m_tree->setIconSize(QSize(16, 16));
    m_tree->traceModel()->setIconProvider(&CRightViewDlg::TraceIcon);
    connect(m_tree->traceModel(), &TraceTreeModel::checksChanged, this, &CRightViewDlg::updateStatus);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("scanStatus"));
    m_status->setFont(res.font(UiResourceSet::FontText));
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("scanBusy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->hide();
}

CRightViewDlg::~CRightViewDlg()
{
    // A scan still running stops at its next step and finds nobody to deliver to; its thread
    // never outlives the page (nor the program's exit).
    if (m_job)
        m_job->stop = 1;
    // The pointer is null once a finished thread has been deleted. Otherwise the wait blocks until
    // the thread ends, and the thread first reads the stop flag after WaitForTraceCatalogue
    // returns.
    if (m_scanThread)
        m_scanThread->wait();
}

QString CRightViewDlg::titleText() const
{
    // English and German keep their built-in headings; the other languages take their own word.
    const int language = theApp().m_nLanguage;
    if (language == 0 || language == 1)
        return language == 1 ? QStringLiteral("Spuren löschen") : QStringLiteral("Erase Traces");
    return LoadStringCurrent(ids::kEraseTraces).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

TraceLists* CRightViewDlg::lists() const
{
    // Points into the catalogue that m_catalogue holds, so it lasts no longer than that; null
    // until a scan has delivered a catalogue.
    return m_catalogue ? &m_catalogue->lists : nullptr;
}

void CRightViewDlg::ShowEraseTracesView()
{
    m_title->setText(titleText());
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, Theme::pageTitle());
    m_title->setPalette(pal);
    m_description->setText(LoadStringCurrent(ids::kTracesPageDescription));
    if (Theme::isDark()) {
        QPalette tp = m_tree->palette();
        tp.setColor(QPalette::Base, QColor(48, 48, 48));
        m_tree->setPalette(tp);
    }
    // Placed by hand here too, as no resize event need come when the page is shown at an unchanged
    // size.
    layoutPage();
    BuildTraceTree();
}

void CRightViewDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPage();
}

void CRightViewDlg::layoutPage()
{
    // Fixed offsets keep the tree inside the group and the status row below both. At 800 by 600
    // the group ends at 548, the tree at 545, and the status starts at 550; it is 595 wide and
    // ends at 612, ten pixels before the busy bar.
    const int W = width();
    const int H = height();
    m_title->setGeometry(15, 5, qMax(300, W - 30), 40);
    m_description->setGeometry(15, 45, W - 30, 90);
    m_group->setGeometry(15, 140, W - 30, H - 162 - 30);
    m_tree->setGeometry(17, 155, W - 35, H - 180 - 30);
    m_status->setGeometry(17, H - 50, W - 35 - 170, 30);
    m_busy->setGeometry(W - 18 - 160, H - 45, 160, 20);
}

bool CRightViewDlg::BuildTraceTree()
{
    // One scan at a time, so m_job and m_scanThread describe the running one.
    if (m_scanning)
        return false;
    m_scanning = true;
    m_scanSize = 0;
    m_status->setText(LoadStringCurrent(ids::kScanningForTraces));
    m_busy->show();
    auto job = std::make_shared<TraceScanJob>();
    m_job = job;
    // The lambda captures the job and not this, so the thread touches no member of the page.
    QThread* thread = QThread::create([job]() {
        job->catalogue = WaitForTraceCatalogue();
        if (job->catalogue && job->stop.load() == 0)
            job->result = ScanTraceSelection(*job->catalogue, job->stop);
    });
    // The end is delivered on this page's thread, and only while the page exists.
    connect(thread, &QThread::finished, this, [this, job]() { onScanDone(job); });
    // The thread object is deleted after its end, which also clears the QPointer m_scanThread.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_scanThread = thread;
    thread->start();
    return true;
}

void CRightViewDlg::onScanDone(const std::shared_ptr<TraceScanJob>& job)
{
    if (job != m_job)
        return;
    m_job.reset();
    // Cleared before FillTraceTree runs, because updateStatus returns early while it is set and
    // the scanning text would stay.
    m_scanning = false;
    m_busy->hide();
    if (!job->catalogue) {
        // A Windows installation that can no longer be opened (its drive unmounted) says why.
        const QString error = TraceCatalogueBuildError();
        if (error.isEmpty())
            m_status->clear();
        else
            m_status->setText(LoadStringCurrent(ids::kScanCatalogueFailed).arg(theApp().m_strTraceInstallation, error));
        emit scanFinished(false);
        return;
    }
    m_catalogue = job->catalogue;
    TraceLists& l = m_catalogue->lists;
    l.TraceSettingsList = std::move(job->result.settings);
    // The selection of an earlier scan never outlives a new one; the tree keeps what it shows.
    l.TraceSelectionList.clear();
    if (!job->result.anyChecked) {
        m_status->clear();
        ShowMessage(LoadStringCurrent(ids::kSelectToErase), QString(), LoadStringCurrent(ids::kSelectFromTraceSettings),
                    MB_ICON_INFORMATION, MB_LAYOUT_OK);
        emit scanFinished(false);
        return;
    }
    if (job->result.stopped) {
        m_status->clear();
        emit scanFinished(false);
        return;
    }
    l.TraceSelectionList = std::move(job->result.selection);
    m_sizeOfId = std::move(job->result.sizeOfId);
    m_scanSize = job->result.total;
    FillTraceTree();
    emit scanFinished(true);
}

void CRightViewDlg::FillTraceTree()
{
    TraceLists* l = lists();
    if (!l)
        return;
    l->TraceViewList.clear();
    TraceItem root;
    root.name = QStringLiteral("Vantrell File Eraser");
    root.found = 1;
    root.shown = 1;
    root.checkState = TraceChecked;
    root.parentId = 0;
    root.id = 0;
    // The root goes in first, ahead of the selection's nodes. It gets no paths, which is why
    // anyChecked does not count it.
    l->TraceViewList.push_back(root);
    for (const TraceItem& n : l->TraceSelectionList) {
        TraceItem copy = n;
        // Each copy starts checked whatever state the selection gave it; the selection itself
        // stays as the scan left it.
        copy.checkState = TraceChecked;
        copy.treeItem = 0;
        l->TraceViewList.push_back(copy);
    }
    m_tree->setLists(l);
    m_tree->expand(m_tree->traceModel()->index(0, 0));
    updateStatus();
}

int64_t CRightViewDlg::checkedSize() const
{
    const TraceLists* l = lists();
    if (!l)
        return 0;
    int64_t total = 0;
    for (const TraceItem& n : l->TraceViewList) {
        // A partly checked node adds nothing itself; its checked children are counted on their
        // own. An id without a measured size adds 0, so sizes 4096 and 1024 plus one unmeasured
        // node give 5120.
        if (n.found != 1 || n.checkState != TraceChecked)
            continue;
        auto it = m_sizeOfId.find(n.id);
        if (it != m_sizeOfId.end())
            total += it->second;
    }
    return total;
}

bool CRightViewDlg::anyChecked() const
{
    const TraceLists* l = lists();
    if (!l || m_scanning)
        return false;
    // A check alone is not enough: the node must be found and have paths. A view with just the
    // checked root gives false.
    for (const TraceItem& n : l->TraceViewList)
        if (n.checkState == TraceChecked && n.found == 1 && n.paths && !n.paths->empty())
            return true;
    return false;
}

void CRightViewDlg::updateStatus()
{
    // Leaves the scanning text in place if a check box changes during a scan.
    if (m_scanning)
        return;
    m_status->setText(LoadStringCurrent(ids::kTracesSelectedSize).arg(DisplaySize(checkedSize())));
}

int CRightViewDlg::AddCheckedTraces(CVantrellFileEraserApp& app)
{
    if (m_scanning || !m_catalogue)
        return 0;
    // A Windows installation's hives are opened for writing by the run alone; the catalogue's
    // view only reads them.
    return QueueCheckedTraces(app.JobTarget(), m_catalogue->lists.TraceViewList, m_catalogue->view(),
                              m_catalogue->options().linuxDesktop, OpenRegistryTarget(*m_catalogue));
}

TraceRunSummary CRightViewDlg::DescribeCheckedTraces() const
{
    if (m_scanning || !m_catalogue)
        return {};
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::DescribeCheckedTraces(m_catalogue->lists.TraceViewList, m_catalogue->view(),
                                   m_catalogue->options().linuxDesktop);
}

QIcon CRightViewDlg::TraceIcon(const TraceItem& node)
{
    QStyle* style = QApplication::style();
    if (node.id == 0)
        return QIcon(Theme::image(QStringLiteral("app_icon"), QSize(16, 16)));
    switch (node.iconId) {
    case traceids::kIconUser: return style->standardIcon(QStyle::SP_DirHomeIcon);
    case traceids::kIconSubgroup: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case traceids::kIconLeaf: return style->standardIcon(QStyle::SP_FileIcon);
    default: break;
    }
    // Tested before the general system-trace case, as the Recycle Bin lies under that parent and
    // would get its icon. A browser such as id 1000, without one of the icon ids above, falls
    // through to the program icon.
    if (node.id == 601000)
        return style->standardIcon(QStyle::SP_TrashIcon);
    if (node.id == traceids::kSystemTraces)
        return style->standardIcon(QStyle::SP_ComputerIcon);
    if (node.id == traceids::kInternetActivity)
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    if (node.id < 100)
        return style->standardIcon(QStyle::SP_DirIcon);
    if (node.parentId == traceids::kSystemTraces)
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    // A program node.
    return style->standardIcon(QStyle::SP_DesktopIcon);
}
