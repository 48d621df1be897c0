#include "ui/EraseVolumeDlg.h"

#include "app/Drives.h"
#include "app/EraseJobTarget.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "engine/FormatScripts.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"

#include <QCheckBox>

CEraseVolumeDlg::CEraseVolumeDlg(QWidget* parent)
    : CEraseDeletedDataDlg(parent, ids::kEraseVolume, ids::kEraseVolumeWarning, 35)
{
    // Volumes and disks attached since the last visit appear: both lists are taken afresh.
    RefreshAppDisks(theApp());
    theApp().EnumerateDrives();
    std::vector<VolumeRow> rows = mountedVolumes();
    for (const UnmountedVolume& v : EnumerateUnmountedVolumes(ListLoopDisks())) {
        VolumeRow r;
        r.path = v.strDevicePath;
        r.displayName = (v.strLabel.isEmpty() ? LoadStringCurrent(ids::kLocalDisk) : v.strLabel)
                        + QStringLiteral(" (") + v.strDevicePath + QLatin1Char(')');
        r.device = v.strDevicePath;
        r.fileSystem = v.strFileSystem;
        r.diskText = diskTextOf(v.strDevicePath);
        r.totalBytes = v.llSizeBytes;
        r.totalText = DisplaySize(v.llSizeBytes);
        // No free figure is read for an unmounted volume: its whole size counts as free.
        r.freeText = r.totalText;
        r.freeBytes = v.llSizeBytes;
        rows.push_back(r);
    }
    BuildVolumeRows(rows);
}

bool CEraseVolumeDlg::AddCheckedVolumes()
{
    CVantrellFileEraserApp& app = theApp();
    // Letters left by an earlier call must not reach the scripts of this selection.
    app.m_formatDriveLetters.clear();
    bool any = false;
    for (const VolumeRow& r : m_rows) {
        if (!r.check->isChecked())
            continue;
        any = true;
        // The C: volume is queued with size 0, and its letter stays out of the format scripts.
        if (r.path == QLatin1String("C:\\")) {
            AddEraseItem(app.JobTarget(), LoadStringCurrent(ids::kEraseVolume), 0, r.path, 0, EraseKindVolume);
            continue;
        }
        // Only lettered volumes go into the format scripts; a device path has no letter.
        if (!r.path.startsWith(QLatin1Char('/')))
            app.m_formatDriveLetters.append(r.path.left(1));
        // A device path uses the size stored in its row; for a drive root the size is fetched
        // again now.
        const int64_t size = r.path.startsWith(QLatin1Char('/')) ? r.totalBytes : GetDiskSpace(r.path, true);
        AddEraseItem(app.JobTarget(), LoadStringCurrent(ids::kEraseVolume), 0, r.path, size, EraseKindVolume);
    }
    // When only device paths or C: are ticked there is no letter, so no script is written, yet the
    // result is true.
    if (any && !app.m_formatDriveLetters.isEmpty())
        FormatScripts::WriteFormatScripts(app.m_strDiskpartFolder, app.m_formatDriveLetters);
    return any;
}
