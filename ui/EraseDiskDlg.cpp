/*
 * Builds a page of radio rows, one per disk in the application's inventory, and turns the chosen
 * one into an erase item. The constructor refreshes the inventory before it builds the rows, and
 * row i stands for entry i of that inventory, so the hand-over finds its disk by position. Four
 * vectors filled in step hold each row's radio button, label, picture name and one-line
 * description. Show and resize events refit the texts to the page's width.
 */
#include "ui/EraseDiskDlg.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "app/EraseItemNode.h"
#include "platform/Disks.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/ScrollHelper.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

namespace {
// Row n, counted from 0, starts at 130 + 84 * n. A label height of 72 leaves 12 pixels free before
// the next row.
constexpr int kRowStep = 84;
constexpr int kVisibleHeight = 410;
constexpr int kLabelX = 90;
constexpr int kLabelHeight = 72;

// A loop device gets the translated loop text even when it has a model; another disk without a
// model goes by its kernel name.
QString modelOf(const DiskInfo& d)
{
    if (d.bLoop)
        return LoadStringCurrent(ids::kLoopDevice);
    return d.strModel.isEmpty() ? d.strKernelName : d.strModel;
}

// The four lines of a disk row: what it is, where it lives, where it is mounted, its size. A line
// too long for the row is shortened in its middle; the mount stands on a line of its own so that
// "mounted on" and its folder are never what is cut away between two paths.
QString describe(const DiskInfo& d)
{
    static const QString dot = QStringLiteral("  \u00b7  ");
    QString first = modelOf(d);
    if (d.bBootDisk)
        first += QStringLiteral("  \u2014  ") + LoadStringCurrent(ids::kSystemDisk);
    QStringList where{d.strDevicePath};
    if (!d.strSerialNumber.isEmpty() && !d.bLoop)
        where << LoadStringCurrent(ids::kSerial).arg(d.strSerialNumber);
    if (d.bLoop && !d.strBackingFile.isEmpty())
        where << d.strBackingFile;
    // Mounts are looked up by the disk's major and minor numbers; several are joined with commas
    // on the one mount line.
    const QStringList mounts = platform::disks::mountPointsOn(d.nMajor, d.nMinor);
    const QString mounted = mounts.isEmpty()
                                ? LoadStringCurrent(ids::kNotMounted)
                                : LoadStringCurrent(ids::kMountedOn).arg(mounts.join(QStringLiteral(", ")));
    QString text = first + QLatin1Char('\n') + where.join(dot) + QLatin1Char('\n') + mounted;
    // The first three lines are there for every disk, the size line only when the size is above
    // zero.
    if (d.llSizeBytes > 0)
        text += QLatin1Char('\n') + LoadStringCurrent(ids::kSizeLabel) + QLatin1Char(' ')
                + DisplaySize(int64_t(d.llSizeBytes));
    return text;
}
} // namespace

CEraseDiskDlg::CEraseDiskDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("diskPage"));
    // A disk attached since the last visit must appear: the inventory is taken again.
    RefreshAppDisks(theApp());
    BuildDiskRows();
}

CEraseDiskDlg::~CEraseDiskDlg() = default;

QString CEraseDiskDlg::DiskCaption(const DiskInfo& disk)
{
    return modelOf(disk) + QStringLiteral(" (") + disk.strDevicePath + QLatin1Char(')');
}

// Called once, from the constructor: the vectors are appended to without being cleared. The
// widgets have this page as their parent, which deletes them, so the vectors hold plain pointers.
void CEraseDiskDlg::BuildDiskRows()
{
    const UiResourceSet& res = UiResourceSet::get();
    const bool dark = theApp().m_nTheme != 0;
    m_title = new QLabel(LoadStringCurrent(ids::kEraseDisk), this);
    m_title->setGeometry(15, 5, 300, 40);
    m_title->setFont(res.font(UiResourceSet::FontTitle));
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(12, 130, 228));
    m_title->setPalette(p);
    m_subtitle = new QLabel(LoadStringCurrent(ids::kEraseDiskWarning), this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle->setFont(res.font(UiResourceSet::FontText));

    auto* group = new QButtonGroup(this);
    // At most one disk can be checked, and no radio is checked here, so a fresh page has no
    // selection.
    group->setExclusive(true);
    m_contentHeight = 130;
    for (const DiskInfo& d : AppDisks(theApp())) {
        const int y = m_contentHeight;
        auto* radio = new QRadioButton(this);
        radio->setGeometry(20, y + 8, 20, 20);
        radio->setAccessibleName(DiskCaption(d));
        group->addButton(radio);
        // The running system's disk carries the system picture.
        QString picture = d.bBootDisk ? QStringLiteral("drive_system") : QStringLiteral("drive");
        if (dark)
            picture += QStringLiteral("_dark");
        auto* pictureLabel = new QLabel(this);
        pictureLabel->setGeometry(45, y, 35, 35);
        pictureLabel->setPixmap(Theme::image(picture, QSize(35, 35)));
        auto* label = new ElidedLabel(this);
        label->setGeometry(kLabelX, y, 400, kLabelHeight);
        label->setFont(res.font(UiResourceSet::FontText));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QString text = describe(d);
        label->setFullText(text);
        m_radios.push_back(radio);
        m_labels.push_back(label);
        m_pictures.push_back(picture);
        // replace() changes the string it is called on, so the one-line form is made from a copy
        // of the const text.
        QString oneLine = text;
        m_descriptions.push_back(oneLine.replace(QLatin1Char('\n'), QStringLiteral("  \u00b7  ")));
        m_contentHeight += kRowStep;
    }
    // The content height is at least 410. Three disks end at 130 + 3 * 84 = 382 and still get 410;
    // a fourth gives 466.
    m_scroll = new ScrollHelper(this, std::max(m_contentHeight, kVisibleHeight),
                                int(theApp().m_llFullScreenWidth));
}

// A page 800 wide gives labels of 800 - 30 - 90 = 680; on pages narrower than 270 they stay at
// 150.
void CEraseDiskDlg::layoutRows()
{
    for (ElidedLabel* label : m_labels)
        label->resize(std::max(150, width() - 30 - kLabelX), kLabelHeight);
}

void CEraseDiskDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_subtitle->setGeometry(15, 45, std::max(100, width() - 30), 70);
    layoutRows();
}

void CEraseDiskDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_subtitle->setGeometry(m_subtitle->x(), m_subtitle->y(), std::max(100, width() - 30), 70);
    layoutRows();
}

void CEraseDiskDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), theApp().m_nTheme != 0 ? QColor(38, 37, 37) : QColor(Qt::white));
}

QString CEraseDiskDlg::rowText(int i) const
{
    return m_labels.at(size_t(i))->fullText();
}

QString CEraseDiskDlg::rowShownText(int i) const
{
    return m_labels.at(size_t(i))->text();
}

void CEraseDiskDlg::selectRow(int i)
{
    m_radios.at(size_t(i))->setChecked(true);
}

// The text was fixed when the rows were built, so mounts that changed since then do not show in
// it.
QString CEraseDiskDlg::SelectedDescription() const
{
    for (size_t i = 0; i < m_radios.size(); ++i)
        if (m_radios[i]->isChecked())
            return m_descriptions[i];
    return {};
}

bool CEraseDiskDlg::AddSelectedDisk()
{
    // Relies on the inventory still having the order the rows were built from. The second bound
    // keeps the index inside the list when it is shorter than the rows.
    const std::vector<DiskInfo>& disks = AppDisks(theApp());
    for (size_t i = 0; i < m_radios.size() && i < disks.size(); ++i) {
        if (!m_radios[i]->isChecked())
            continue;
        CVantrellFileEraserApp& app = theApp();
        // The summary names the disk by model and device: two disks of one model stay apart.
        app.m_strDiskCaption = DiskCaption(disks[i]);
        // The byte size in 64 bits, whatever the sector count.
        app.AddDiskEraseItem(QStringLiteral("Erase Disk"), 0, disks[i].sizeInBytes(), EraseKindDisk,
                             disks[i].byDisk);
        return true;
    }
    return false;
}
