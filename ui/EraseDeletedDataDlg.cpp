/*
 * Shows volumes as rows of check box, picture, description and used-space bar, and turns the
 * ticked rows into free-space items of the application's job target. The constructor that takes
 * only a parent delegates to the second one for the header, then refreshes the disk and drive data
 * and builds the rows. The second constructor makes no rows itself, which lets a page with other
 * texts supply its own through BuildVolumeRows. From then on m_rows holds both the data and the
 * widgets of each volume, and the methods that report or add ticked volumes read the check boxes
 * through it.
 */
#include "ui/EraseDeletedDataDlg.h"

#include "app/Drives.h"
#include "app/EraseJobTarget.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "platform/Disks.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/ScrollHelper.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

namespace {
// A row uses 54 pixels of label, a gap of 4 and a bar of 5, so 63 of the 76; the other 13 separate
// it from the next row.
constexpr int kRowStep = 76;
constexpr int kVisibleHeight = 410;
constexpr int kLabelX = 90;
constexpr int kLabelHeight = 54;
}

CEraseDeletedDataDlg::CEraseDeletedDataDlg(QWidget* parent)
    : CEraseDeletedDataDlg(parent, ids::kEraseFreeSpace, ids::kSelectVolumeHint, 40)
{
    // Both refreshes come before mountedVolumes, which reads m_drives and, through diskTextOf, the
    // application's disk list.
    RefreshAppDisks(theApp());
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
    // The subtitle gets no geometry here; showEvent places it, when the width of the page is
    // known.
    m_subtitle = new QLabel(LoadStringCurrent(m_subtitleId), this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle->setFont(res.font(UiResourceSet::FontText));
}

// Copies m_drives into rows without filtering: a locked volume or one with an empty mount point
// gets a row too, and rowDescription words it accordingly. Sizes are kept twice, as text for the
// label and as numbers for the bar and the size checks.
std::vector<CEraseDeletedDataDlg::VolumeRow> CEraseDeletedDataDlg::mountedVolumes()
{
    std::vector<VolumeRow> rows;
    for (const DriveInfo& d : theApp().m_drives) {
        VolumeRow r;
        r.path = d.strRootPath;
        r.displayName = (d.strLabel.isEmpty() ? LoadStringCurrent(ids::kLocalDisk) : d.strLabel) + QStringLiteral(" (")
                        + GetDriveFromPath(d.strRootPath) + QLatin1Char(')');
        r.device = d.strDevice;
        r.mountPoint = d.strMountPoint;
        r.fileSystem = d.strFileSystem;
        r.diskText = diskTextOf(d.strDevice);
        r.locked = d.bBitLockerLocked != 0;
        r.totalText = DisplaySize(d.llTotalBytes);
        r.freeText = DisplaySize(d.llFreeBytes);
        r.totalBytes = d.llTotalBytes;
        r.freeBytes = d.llFreeBytes;
        // Only the exact root path "C:\" counts as the system volume; the picture, the extra words
        // in the description and SystemVolumeChecked all depend on this flag.
        r.systemVolume = d.strRootPath == QLatin1String("C:\\");
        rows.push_back(r);
    }
    return rows;
}

// Names the physical disks beneath a volume, as model and, if known, serial number. The result is
// empty when the device is not under /dev/, when its number cannot be found or when no listed disk
// qualifies.
QString CEraseDeletedDataDlg::diskTextOf(const QString& device)
{
    uint32_t major = 0, minor = 0;
    if (!device.startsWith(QLatin1String("/dev/")) || !platform::disks::blockDeviceNumber(device, &major, &minor))
        return {};
    // A volume can lie on several disks, so the names are a list and the texts found for them are
    // joined with " + ".
    const QStringList names = platform::disks::disksUnder(major, minor);
    QStringList texts;
    for (const DiskInfo& disk : AppDisks(theApp())) {
        // A loop device or a disk without a model says no more than its device path already does.
        if (!names.contains(disk.strKernelName) || disk.bLoop || disk.strModel.isEmpty())
            continue;
        QString t = disk.strModel;
        if (!disk.strSerialNumber.isEmpty())
            t += QStringLiteral(", ") + LoadStringCurrent(ids::kSerial).arg(disk.strSerialNumber);
        texts << t;
    }
    return texts.join(QStringLiteral(" + "));
}

// Builds the name line, then a line with device, mount state, file system and disk, leaving out
// what is empty. The mount state is always there, so the second line never is blank. With sizes, a
// third line follows: free and total for a mounted volume, the total alone for an unmounted one,
// and nothing when the total is zero or less.
QString CEraseDeletedDataDlg::rowDescription(const VolumeRow& r, bool withSizes)
{
    static const QString dot = QStringLiteral("  \u00b7  ");
    QString first = r.displayName;
    if (r.systemVolume)
        first += QStringLiteral("  \u2014  ") + LoadStringCurrent(ids::kSystemVolume);
    QStringList where;
    if (!r.device.isEmpty())
        where << r.device;
    where << (r.mountPoint.isEmpty() ? LoadStringCurrent(ids::kNotMounted)
                                     : LoadStringCurrent(ids::kMountedOn).arg(r.mountPoint));
    if (!r.fileSystem.isEmpty())
        where << r.fileSystem;
    if (!r.diskText.isEmpty())
        where << r.diskText;
    QString text = first + QLatin1Char('\n') + where.join(dot);
    if (withSizes) {
        const bool sizeless = r.totalBytes <= 0;
        if (sizeless)
            ;
        else if (r.mountPoint.isEmpty())
            text += QLatin1Char('\n') + LoadStringCurrent(ids::kSizeLabel) + QLatin1Char(' ') + r.totalText;
        else
            text += QLatin1Char('\n') + r.freeText + LoadStringCurrent(ids::kFreeOf) + r.totalText;
    }
    return text;
}

void CEraseDeletedDataDlg::BuildVolumeRows(const std::vector<VolumeRow>& rows)
{
    const UiResourceSet& res = UiResourceSet::get();
    const bool dark = Theme::isDark();
    // The page works on its own copy, because the loop below stores the widget pointers in the
    // rows.
    m_rows = rows;
    // Serves as the y position of the next row while the loop runs: 130, 206, 282 and so on.
    // Afterwards it is the height of the whole content.
    m_contentHeight = 130;
    for (VolumeRow& r : m_rows) {
        const int y = m_contentHeight;
        // The page is the parent of the row's widgets and deletes them; the row only points to
        // them.
        r.check = new QCheckBox(this);
        r.check->setGeometry(20, y + 8, 20, 20);
        r.check->setAccessibleName(r.displayName);
        // The running system's volume and a locked volume carry their own pictures.
        r.picture = r.locked ? QStringLiteral("drive_locked") : r.systemVolume ? QStringLiteral("drive_system")
                                                                                : QStringLiteral("drive");
        if (dark)
            r.picture += QStringLiteral("_dark");
        r.pictureLabel = new QLabel(this);
        r.pictureLabel->setGeometry(45, y, 35, 35);
        r.pictureLabel->setPixmap(Theme::image(r.picture, QSize(35, 35)));
        r.label = new ElidedLabel(this);
        r.label->setGeometry(kLabelX, y, 400, kLabelHeight);
        // Set before the text, since ElidedLabel measures its lines with the font it has at that
        // moment.
        r.label->setFont(res.font(UiResourceSet::FontText));
        r.label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        r.label->setFullText(rowDescription(r, true));
        r.bar = new QProgressBar(this);
        r.bar->setGeometry(kLabelX, y + kLabelHeight + 4, 220, 5);
        r.bar->setRange(0, 100);
        r.bar->setTextVisible(false);
        // Used share in whole percent, fraction dropped: 500 total with 200 free gives 60. The
        // test keeps a zero total out of the division and leaves the bar of an unmounted volume
        // empty.
        r.bar->setValue(r.totalBytes > 0 && !r.mountPoint.isEmpty()
                            ? int(100.0f - float(r.freeBytes) * 100.0f / float(r.totalBytes))
                            : 0);
        m_contentHeight += kRowStep;
    }
    // Up to three rows end at 358 and the height stays 410; a fourth brings it to 434.
    m_scroll = new ScrollHelper(this, std::max(m_contentHeight, kVisibleHeight),
                                int(theApp().m_llFullScreenWidth));
    m_built = true;
    layoutRows();
}

void CEraseDeletedDataDlg::layoutRows()
{
    // The labels reach to the scroll bar, so that a long device or mount path has room.
    const int right = width() - 30;
    // A page 600 wide gives labels of 570 - 90 = 480, and none goes below 150. The resize also
    // makes each label shorten its text anew.
    for (VolumeRow& r : m_rows)
        if (r.label)
            r.label->resize(std::max(150, right - kLabelX), kLabelHeight);
}

void CEraseDeletedDataDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_labelHeight is not used as a height itself: 40 selects a subtitle 90 high, any other value
    // one of 70.
    m_subtitle->setGeometry(15, 45, std::max(100, width() - 30), m_labelHeight == 40 ? 90 : 70);
    layoutRows();
}

void CEraseDeletedDataDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Changes the size only and keeps the position the subtitle has at that time.
    m_subtitle->setGeometry(m_subtitle->x(), m_subtitle->y(), std::max(100, width() - 30),
                            m_labelHeight == 40 ? 90 : 70);
    layoutRows();
}

// One line of text per ticked volume, in row order, and an empty list when none is ticked.
QStringList CEraseDeletedDataDlg::CheckedDescriptions() const
{
    QStringList lines;
    for (const VolumeRow& r : m_rows) {
        if (!r.check->isChecked())
            continue;
        // Asked for without sizes because the size is appended below; the break between the two
        // description lines becomes a dot, so that each volume stays on one line.
        QString text = rowDescription(r, false).replace(QLatin1Char('\n'), QStringLiteral("  \u00b7  "));
        // Free space names how much of the volume it overwrites; a volume job the whole size.
        text += QStringLiteral("  \u00b7  ")
                + (m_titleId == ids::kEraseFreeSpace ? r.freeText + LoadStringCurrent(ids::kFreeOf) + r.totalText
                                                     : r.totalText);
        lines << text;
    }
    return lines;
}

QHash<QString, QString> CEraseDeletedDataDlg::CheckedCaptions() const
{
    QHash<QString, QString> captions;
    // Keyed by the same path that AddCheckedVolumes hands to AddEraseItem, so a caption can be
    // found again by the path of the item.
    for (const VolumeRow& r : m_rows)
        if (r.check->isChecked())
            captions.insert(r.path, r.displayName);
    return captions;
}

bool CEraseDeletedDataDlg::SystemVolumeChecked() const
{
    for (const VolumeRow& r : m_rows)
        if (r.systemVolume && r.check->isChecked())
            return true;
    return false;
}

// Reads the sizes afresh instead of using a row. A total of 200 with 50 free gives 75; a total of
// zero gives 0 rather than a division by zero.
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
    // The whole description, even where the label shows it shortened. An index outside the rows,
    // negative ones included, makes at() throw.
    return m_rows.at(size_t(i)).label->fullText();
}

void CEraseDeletedDataDlg::setRowChecked(int i, bool checked)
{
    m_rows.at(size_t(i)).check->setChecked(checked);
}

// Adds one item per ticked volume to the current job target. The result tells whether a row was
// ticked, not how AddEraseItem fared; false means that nothing was added.
bool CEraseDeletedDataDlg::AddCheckedVolumes()
{
    CVantrellFileEraserApp& app = theApp();
    bool any = false;
    for (const VolumeRow& r : m_rows) {
        if (!r.check->isChecked())
            continue;
        any = true;
        // The free space is asked for again here, as the figure in the row dates from when the
        // page was built.
        AddEraseItem(app.JobTarget(), LoadStringCurrent(ids::kEraseDeletedData), 0, r.path, GetDiskSpace(r.path, false), EraseKindFreeSpace);
    }
    return any;
}
