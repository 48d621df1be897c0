#pragma once
// The right-hand pane in the traces mode: the Erase Traces page. It measures the traces that the
// saved selection checks (on a thread of its own, the page showing that it scans), then shows
// them in a check-box tree bound to the trace view list, every node checked. Erase Now hands the
// nodes still checked to the erase list.

#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"
#include "ui/traces/TraceScan.h"

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>

class CVantrellFileEraserApp;
class CVFETreeCtrl;
class QGroupBox;
class QLabel;
class QProgressBar;

class CRightViewDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CRightViewDlg(QWidget* parent = nullptr);
    ~CRightViewDlg() override;

    // Lays the page out and starts the scan.
    void ShowEraseTracesView();
    // Starts measuring the saved selection; the tree is filled when it ends (scanFinished).
    // False when a scan already runs.
    bool BuildTraceTree();
    // Fills the tree from the selection of the last scan.
    void FillTraceTree();

    // The Erase Now hand-over: queues the checked nodes of the view list that have paths; the
    // number of traces queued. Nothing is queued while the scan runs.
    int AddCheckedTraces(CVantrellFileEraserApp& app);
    // True when some node of the view list is checked.
    bool anyChecked() const;
    // What the checked nodes of the view list take, for the confirmation of the run.
    TraceRunSummary DescribeCheckedTraces() const;

    bool isScanning() const { return m_scanning; }
    // Bytes of the checked found nodes of the view (follows the check boxes).
    int64_t checkedSize() const;
    // Bytes the last scan found (the whole selection).
    int64_t scanSize() const { return m_scanSize; }
    CVFETreeCtrl* tree() const { return m_tree; }
    QLabel* statusLabel() const { return m_status; }
    QString titleText() const;
    TraceLists* lists() const;

    // The icon of a node of the trace tree.
    static QIcon TraceIcon(const TraceItem& node);

signals:
    // The scan has ended; filled is true when the tree shows its result.
    void scanFinished(bool filled);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
    void onScanDone(const std::shared_ptr<struct TraceScanJob>& job);
    void updateStatus();

    QLabel* m_title = nullptr;         // 20036
    QLabel* m_description = nullptr;   // 20037
    QGroupBox* m_group = nullptr;      // 20039
    CVFETreeCtrl* m_tree = nullptr;    // 2
    QLabel* m_status = nullptr;
    QProgressBar* m_busy = nullptr;
    std::shared_ptr<TraceCatalogue> m_catalogue;
    std::shared_ptr<struct TraceScanJob> m_job;
    QPointer<QThread> m_scanThread;   // the last scan's thread, waited for when the page goes
    std::map<int, int64_t> m_sizeOfId;
    int64_t m_scanSize = 0;
    bool m_scanning = false;
};
