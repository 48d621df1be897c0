#include "ui/EraseDiskDlg.h"

#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "engine/EraseItemNode.h"
#include "ui/ScrollHelper.h"
#include "ui/UiResourceSet.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

namespace {
constexpr int kRowStep = 50;
constexpr int kVisibleHeight = 410;
}

CEraseDiskDlg::CEraseDiskDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("diskPage"));
    BuildDiskRows();
}

CEraseDiskDlg::~CEraseDiskDlg() = default;

void CEraseDiskDlg::BuildDiskRows()
{
    const UiResourceSet& res = UiResourceSet::get();
    const bool dark = theApp().m_nTheme != 0;
    m_title = new QLabel(LoadStringCurrent(1060), this);
    m_title->setGeometry(15, 5, 300, 40);
    m_title->setFont(res.font(UiResourceSet::FontTitle));
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(12, 130, 228));
    m_title->setPalette(p);
    m_subtitle = new QLabel(LoadStringCurrent(1061), this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle->setFont(res.font(UiResourceSet::FontText));

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    m_contentHeight = 130;
    for (const DiskInfo& d : AppDisks()) {
        const int y = m_contentHeight;
        auto* radio = new QRadioButton(this);
        radio->setGeometry(20, y, 20, 20);
        group->addButton(radio);
        auto* label = new QLabel(this);
        label->setGeometry(100, y, 400, 60);
        label->setFont(res.font(UiResourceSet::FontText));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(d.strDiskSize == QLatin1String("0.00 bytes")
                           ? d.strModel
                           : d.strModel + QStringLiteral(" | ") + d.strSerialNumber
                                 + QStringLiteral("\nSize: ") + d.strDiskSize);
        m_radios.push_back(radio);
        m_labels.push_back(label);
        m_contentHeight += kRowStep;
    }
    m_scroll = new ScrollHelper(this, std::max(m_contentHeight, kVisibleHeight),
                                int(theApp().m_llFullScreenWidth));
}

void CEraseDiskDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_subtitle->setGeometry(15, 45, std::max(100, width() - 30), 70);
}

void CEraseDiskDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), theApp().m_nTheme != 0 ? QColor(38, 37, 37) : QColor(Qt::white));
}

QString CEraseDiskDlg::rowText(int i) const
{
    return m_labels.at(size_t(i))->text();
}

void CEraseDiskDlg::selectRow(int i)
{
    m_radios.at(size_t(i))->setChecked(true);
}

bool CEraseDiskDlg::AddSelectedDisk()
{
    const std::vector<DiskInfo>& disks = AppDisks();
    for (size_t i = 0; i < m_radios.size() && i < disks.size(); ++i) {
        if (!m_radios[i]->isChecked())
            continue;
        CVantrellFileEraserApp& app = theApp();
        app.m_strDiskCaption = disks[i].strModel;
        // The byte size in 64 bits, whatever the sector count.
        app.AddDiskEraseItem(QStringLiteral("Erase Disk"), 0, disks[i].sizeInBytes(), EraseKindDisk,
                             disks[i].byDisk);
        return true;
    }
    return false;
}
