#include "ui/EraseDeletedDataDlg.h"

#include "app/Drives.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseItemNode.h"
#include "ui/ScrollHelper.h"
#include "ui/UiResourceSet.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

namespace {
constexpr int kRowStep = 70;
constexpr int kVisibleHeight = 410;
}

CEraseDeletedDataDlg::CEraseDeletedDataDlg(QWidget* parent)
    : CEraseDeletedDataDlg(parent, 626, 545, 40)
{
    theApp().EnumerateDrives();
    BuildVolumeRows(mountedVolumes());
}

CEraseDeletedDataDlg::CEraseDeletedDataDlg(QWidget* parent, int titleId, int subtitleId, int labelHeight)
    : QWidget(parent), m_titleId(titleId), m_subtitleId(subtitleId), m_labelHeight(labelHeight)
{
    setObjectName(QStringLiteral("volumePage"));
    buildHeader();
}

CEraseDeletedDataDlg::~CEraseDeletedDataDlg() = default;

void CEraseDeletedDataDlg::buildHeader()
{
    const UiResourceSet& res = UiResourceSet::get();
    const bool dark = theApp().m_nTheme != 0;
    m_title = new QLabel(LoadStringCurrent(m_titleId), this);
    m_title->setGeometry(15, 5, 300, 40);
    m_title->setFont(res.font(UiResourceSet::FontTitle));
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(12, 130, 228));
    m_title->setPalette(p);
    m_subtitle = new QLabel(LoadStringCurrent(m_subtitleId), this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle->setFont(res.font(UiResourceSet::FontText));
}

std::vector<CEraseDeletedDataDlg::VolumeRow> CEraseDeletedDataDlg::mountedVolumes()
{
    std::vector<VolumeRow> rows;
    for (const DriveInfo& d : theApp().m_drives) {
        VolumeRow r;
        r.path = d.strRootPath;
        r.displayName = d.strDisplayName;
        r.totalText = d.strTotalSize;
        r.freeText = d.strFreeSize;
        r.totalBytes = d.llTotalBytes;
        r.freeBytes = d.llFreeBytes;
        r.systemVolume = d.strRootPath == QLatin1String("C:\\");
        rows.push_back(r);
    }
    return rows;
}

void CEraseDeletedDataDlg::BuildVolumeRows(const std::vector<VolumeRow>& rows)
{
    const UiResourceSet& res = UiResourceSet::get();
    m_rows = rows;
    m_contentHeight = 130;
    for (VolumeRow& r : m_rows) {
        const int y = m_contentHeight;
        r.check = new QCheckBox(this);
        r.check->setGeometry(20, y, 20, 20);
        r.label = new QLabel(this);
        r.label->setGeometry(80, y, 190, m_labelHeight);
        r.label->setFont(res.font(UiResourceSet::FontText));
        const bool sizeless = r.totalText == QLatin1String("0.00 bytes") || r.totalText.isEmpty();
        r.label->setText(sizeless ? r.displayName
                                  : r.displayName + QLatin1Char('\n') + r.freeText
                                        + LoadStringCurrent(580) + r.totalText);
        r.bar = new QProgressBar(this);
        r.bar->setGeometry(45, y + 40, 220, 5);
        r.bar->setRange(0, 100);
        r.bar->setTextVisible(false);
        r.bar->setValue(r.totalBytes > 0
                            ? int(100.0f - float(r.freeBytes) * 100.0f / float(r.totalBytes))
                            : 0);
        m_contentHeight += kRowStep;
    }
    m_scroll = new ScrollHelper(this, std::max(m_contentHeight, kVisibleHeight),
                                int(theApp().m_llFullScreenWidth));
    m_built = true;
}

void CEraseDeletedDataDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_subtitle->setGeometry(15, 45, std::max(100, width() - 30), m_labelHeight == 40 ? 90 : 70);
}

int CEraseDeletedDataDlg::GetUsedSpacePercent(const QString& root)
{
    const QString drive = GetDriveFromPath(root);
    const int64_t total = GetDiskSpace(drive + QLatin1Char('\\'), true);
    const int64_t free = GetDiskSpace(drive + QLatin1Char('\\'), false);
    if (total == 0)
        return 0;
    return int(100.0f - float(free) * 100.0f / float(total));
}

QString CEraseDeletedDataDlg::rowText(int i) const
{
    return m_rows.at(size_t(i)).label->text();
}

void CEraseDeletedDataDlg::setRowChecked(int i, bool checked)
{
    m_rows.at(size_t(i)).check->setChecked(checked);
}

bool CEraseDeletedDataDlg::AddCheckedVolumes()
{
    CVantrellFileEraserApp& app = theApp();
    bool any = false;
    for (const VolumeRow& r : m_rows) {
        if (!r.check->isChecked())
            continue;
        any = true;
        app.AddEraseItem(LoadStringCurrent(111), 0, r.path, GetDiskSpace(r.path, false), EraseKindFreeSpace);
    }
    return any;
}
