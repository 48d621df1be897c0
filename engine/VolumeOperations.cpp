/*
 * Carries out the volume and disk jobs of a run: filling free space, overwriting a volume,
 * emptying the boot volume and overwriting a whole disk. Volume and disk overwrites first resolve
 * the job to a device, check that it may be erased, open it exclusively and pass the handle to
 * VolumeEraser. The boot volume cannot be overwritten while it is in use, so its files are deleted
 * and its free space is filled afterwards. Jobs answer with a bool and fill their figures and
 * reason through references; after a stop they return false with an empty reason. The disks chosen
 * at construction are the reference for later disk numbers.
 */
#include "engine/VolumeOperations.h"

#include "app/Drives.h"
#include "app/StringIds.h"
#include "app/DriveInventory.h"
#include "engine/BootVolumeEraser.h"
#include "engine/FreeSpaceEraser.h"
#include "engine/VolumeEraser.h"
#include "platform/Disks.h"
#include "platform/RawIo.h"
#include "platform/Volumes.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace {


QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Job paths come in two forms, device paths and drive paths, and this prefix decides which way
// they are handled. It does not show that the node exists; VolumeDevice checks that.
bool isDevicePath(const QString& path)
{
    return path.startsWith(QLatin1String("/dev/"));
}

// Why an exclusive open of a block device failed, in words the user can act on.
QString openFailure(const QString& device, int error)
{
    // EBUSY means that something already holds the device. If its number can be read and it is
    // mounted, the message names the mount points; otherwise points stays empty and the general
    // wording is used.
    if (error == EBUSY) {
        uint32_t maj = 0, min = 0;
        QStringList points;
        if (platform::disks::blockDeviceNumber(device, &maj, &min))
            points = platform::disks::mountPointsOn(maj, min);
        if (!points.isEmpty())
            return QStringLiteral("%1 is mounted on %2; unmount it first").arg(device, points.join(QStringLiteral(", ")));
        return QStringLiteral("%1 is in use by another program or the system").arg(device);
    }
    return QStringLiteral("%1 could not be opened: %2").arg(device, errnoText(error));
}

void setSectorTexts(const VolumeEraser::Result& r, QString& totalSectors, QString& erasedSectors)
{
    totalSectors = QString::number(r.totalSectors);
    erasedSectors = QString::number(r.erasedSectors);
}

// The end of a volume's or a disk's overwrite: its sector counts, the device closed, and true
// only when the overwrite and the close both succeeded (reason says why not; empty after a stop).
bool endSectorOverwrite(const VolumeEraser::Result& r, platform::RawFile& handle,
                        const QString& device, QString& totalSectors, QString& erasedSectors,
                        QString& reason)
{
    // The counts are stored before success is judged, so a stopped or failed overwrite still
    // reports how many sectors it finished.
    setSectorTexts(r, totalSectors, erasedSectors);
    int closeError = 0;
    // The close comes before the result is looked at, so the device is released on each path out
    // of here. When the overwrite and the close both fail, the overwrite's reason is the one
    // reported.
    const bool closed = handle.close(&closeError);
    if (!r.ok) {
        reason = r.stopped ? QString() : r.reason;
        return false;
    }
    if (!closed) {
        reason = QStringLiteral("%1: closing failed: %2").arg(device, errnoText(closeError));
        return false;
    }
    return true;
}

} // namespace

// The disk list is a snapshot that does not follow later changes of the hardware, which is why
// EraseDisk compares it with a fresh inventory before writing.
VolumeOperations::VolumeOperations(std::vector<DiskInfo> chosenDisks, const std::atomic<int>* stopFlag)
    : m_chosenDisks(std::move(chosenDisks)), m_stop(stopFlag)
{
}

std::shared_ptr<VolumeOperations> VolumeOperations::fromApp(DriveInventory& drives)
{
    // The stop flag is the run's own, taken from the worker of each job.
    return std::make_shared<VolumeOperations>(AppDisks(drives), nullptr);
}

// A device path is returned unchanged if it is a block device; a drive path gives the source of
// the first listed volume with that letter. An empty result means there is nothing to open, and
// EraseVolume then refuses the job.
QString VolumeOperations::VolumeDevice(const QString& path)
{
    if (isDevicePath(path)) {
        uint32_t maj = 0, min = 0;
        return platform::disks::blockDeviceNumber(path, &maj, &min) ? path : QString();
    }
    const QString letter = GetDriveFromPath(path);
    // Without the test for an empty letter, a path that has none would match the first volume that
    // has no letter either.
    for (const platform::volumes::Volume& v : platform::volumes::listVolumes())
        if (!letter.isEmpty() && v.letter.compare(letter, Qt::CaseInsensitive) == 0)
            return v.source;
    return {};
}

bool VolumeOperations::EraseFreeSpace(ErasureWorker& worker, const ErasureWorker::Job& job,
                                      RunState& run, int64_t& erasedBytes, QString& reason)
{
    erasedBytes = 0;
    // Free space is filled through the mounted file system, so this job needs a mount point and
    // not a device.
    const QString root = MountPointOfDrive(job.strPath);
    if (root.isEmpty()) {
        reason = QStringLiteral("%1 is not a mounted volume").arg(job.strPath);
        return false;
    }
    FreeSpaceEraser eraser(worker, stopFlag(worker));
    const ErasureWorker::Settings& how = worker.settings();
    const FreeSpaceEraser::Result r = eraser.EraseFreeSpace(
        root, job.strPath, how.nAlgorithm, how.nVerification, run.nVerifyInterval, run);
    // The bytes are handed over even when the fill failed or was stopped, so the caller can record
    // the partial amount.
    erasedBytes = r.erasedBytes;
    if (!r.ok)
        reason = r.stopped ? QString() : r.reason;
    return r.ok;
}

bool VolumeOperations::EraseVolume(ErasureWorker& worker, const ErasureWorker::Job& job,
                                   RunState& run, QString& totalSectors, QString& erasedSectors,
                                   QString& fileSystem, QString& reason)
{
    totalSectors = erasedSectors = QStringLiteral("0");
    // This has to be asked first: the checks below refuse the volume of the running system, which
    // with the root "/" is the very volume the boot route is meant for.
    if (isBootVolume(job.strPath))
        return eraseBootVolume(worker, job, run, totalSectors, erasedSectors, fileSystem, reason);
    // A device path has no drive letter to look up, so its mount point stays empty. The system
    // disk test and the exclusive open below cover that form.
    const QString mountPoint = isDevicePath(job.strPath) ? QString() : MountPointOfDrive(job.strPath);
    if (mountPoint == QLatin1String("/") || job.strPath.startsWith(QLatin1String("C:"), Qt::CaseInsensitive)) {
        // The running system's volume is never overwritten as a device; while another root
        // stands in for the boot volume, its files are not touched either.
        reason = QStringLiteral("The volume of the running system cannot be erased");
        return false;
    }
    const QString device = VolumeDevice(job.strPath);
    if (device.isEmpty()) {
        reason = QStringLiteral("%1: no block device found").arg(job.strPath);
        return false;
    }
    uint32_t maj = 0, min = 0;
    platform::disks::blockDeviceNumber(device, &maj, &min);
    // A whole disk that holds the running system is never a volume to overwrite either.
    bool known = false;
    const QStringList systemDisks = platform::disks::systemDiskNames(&known);
    const QStringList below = platform::disks::disksUnder(maj, min);
    // Skips the five characters of "/dev/", so "/dev/sda" becomes "sda", the form in which the
    // disk names are compared.
    const QString ownName = device.mid(5);
    // The device is refused when its own name is among the system disks and it is the only disk
    // beneath itself, as with "sda" for a whole disk. A data partition such as "sda3" has a
    // different name from its disk and passes. If the system disks could not be determined, the
    // job is refused as well.
    if (!known || (systemDisks.contains(ownName) && below == QStringList{ownName})) {
        reason = QStringLiteral("%1 holds the running system").arg(device);
        return false;
    }
    // The file system has to be identified now, because the overwrite destroys the signature it is
    // recognised by. If nothing is recognised, fileSystem keeps the caller's value.
    if (auto probe = platform::volumes::probeDevice(device))
        fileSystem = platform::volumes::fileSystemDisplayName(probe->type, probe->version);

    int error = 0;
    platform::RawFile handle = platform::RawFile::open(
        device, platform::RawFile::ReadWrite | platform::RawFile::Direct | platform::RawFile::Exclusive,
        &error);
    if (!handle.isOpen()) {
        reason = openFailure(device, error);
        return false;
    }
    // The question goes to the open handle and not to the path, so the answer belongs to the
    // device that will be written.
    if (!handle.isBlockDevice()) {
        reason = QStringLiteral("%1 is not a block device").arg(device);
        return false;
    }
    const int64_t size = handle.size(&error);
    if (size <= 0) {
        reason = QStringLiteral("%1: the size could not be read").arg(device);
        return false;
    }
    // A size of 0 in the job means none was recorded, and the comparison is skipped. A different
    // size suggests that the path now leads to another device or a changed partition.
    if (job.nSize > 0 && job.nSize != size) {
        reason = QStringLiteral("%1 changed size since it was chosen (%2 bytes, now %3)")
                     .arg(device).arg(job.nSize).arg(size);
        return false;
    }
    totalSectors = QString::number(size / 512);
    VolumeEraser eraser(worker, stopFlag(worker), worker.eraseContext().deviceMode);
    // A device path names itself in the status line; a drive path by its letter.
    const QString status = worker.text(ids::kErasingVolumeStatus)
                           + (isDevicePath(job.strPath) ? job.strPath : job.strPath.left(2))
                           + QLatin1Char(')');
    const ErasureWorker::Settings& how = worker.settings();
    // The drive byte is 0 because a volume is written through the open handle; SectorReadWrite
    // does not look at the byte when it is given a handle.
    const VolumeEraser::Result r = eraser.EraseSectors(&handle, size, 0, job.strPath, status,
                                                       how.nAlgorithm, how.nVerification,
                                                       run.nVerifyInterval, run);
    return endSectorOverwrite(r, handle, device, totalSectors, erasedSectors, reason);
}

void VolumeOperations::setBootVolumeRoot(const QString& root)
{
    // isBootVolume compares this root as plain text, so it has to be stored in one normal form:
    // "/mnt/x/" becomes "/mnt/x", and an empty root means "/". The length test keeps the loop from
    // cutting "/" down to nothing.
    QString r = root.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(root);
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    m_bootRoot = r;
}

bool VolumeOperations::isBootVolume(const QString& path) const
{
    // A device path is never taken for the boot volume, even if it is the same one; it stays on
    // the device route with the checks made there.
    if (path.isEmpty() || isDevicePath(path))
        return false;
    const QString mountPoint = MountPointOfDrive(path);
    if (!mountPoint.isEmpty() && QDir::cleanPath(mountPoint) == m_bootRoot)
        return true;
    // "C:" is the volume of "/" even when the drive list cannot say so.
    return m_bootRoot == QLatin1String("/") && path.startsWith(QLatin1String("C:"), Qt::CaseInsensitive);
}

QString VolumeOperations::bootVolumeStatusText()
{
    return QStringLiteral("Analyzing files and folders of boot volume");
}

// The order matters: files are deleted first, then the free space is measured and filled, so that
// the fill also covers the space the files gave up.
bool VolumeOperations::eraseBootVolume(ErasureWorker& worker, const ErasureWorker::Job& job,
                                       RunState& run, QString& totalSectors,
                                       QString& erasedSectors, QString& fileSystem,
                                       QString& reason)
{
    const QString root = m_bootRoot;
    QString label;
    GetDriveFileSystem(root, &fileSystem, &label);
    const QString letter = GetDriveFromPath(root);
    // The volume is shown by the letter of its root, or by the job's own path if the root has no
    // letter.
    const QString display = letter.isEmpty() ? job.strPath : letter + QLatin1Char('\\');

    worker.setStatusText(bootVolumeStatusText());
    // Protection rules set on this object take the place of the current system's rules; they
    // decide what the cleaner has to leave alone.
    const ProtectedPaths rules = m_bootProtection ? ProtectedPaths(*m_bootProtection)
                                                  : ProtectedPaths::current();
    BootVolumeEraser cleaner(stopFlag(worker), rules, root);
    const BootVolumeEraser::Result files = cleaner.EraseBootVolumeFiles(root);

    QString summary = QStringLiteral("Boot volume %1 (%2): %3 files and %4 folders deleted, %5 could not be deleted")
                          .arg(display, root).arg(files.deletedFiles).arg(files.deletedFolders).arg(files.failed);
    if (files.specialFiles > 0)
        summary += QStringLiteral(", %1 FIFOs, sockets or device nodes left in place").arg(files.specialFiles);
    if (files.otherMounts > 0)
        summary += QStringLiteral(", %1 other mounted file systems not entered").arg(files.otherMounts);
    if (files.stopped)
        summary += QStringLiteral(", stopped before the end");
    worker.writeLog(summary);
    for (const QString& failure : files.firstFailures)
        worker.writeLog(QStringLiteral("Not deleted: ") + failure);
    // firstFailures may hold fewer entries than failed counts. With 25 failures and 10 of them
    // listed, the last line says 15 more.
    if (files.failed > files.firstFailures.size())
        worker.writeLog(QStringLiteral("Not deleted: %1 more").arg(files.failed - files.firstFailures.size()));

    // A stop can arrive after the walk has ended, when files.stopped is still false, so the flags
    // are read again before the long fill begins.
    if (files.stopped || worker.eraseContext().stopRequested() || (m_stop && m_stop->load() != 0)) {
        // A stop before the free-space phase: nothing is filled, no filler folder is made.
        reason.clear();
        return false;
    }
    // Files that could not be deleted do not fail the job; they are only logged. It ends here only
    // if the walk could not be made, and the first recorded failure, if there is one, replaces the
    // general reason.
    if (!files.walked) {
        reason = QStringLiteral("The root %1 of the boot volume could not be read").arg(root);
        if (!files.firstFailures.isEmpty())
            reason = files.firstFailures.first();
        return false;
    }

    // The deleted files' data lies in the free space now; filling it destroys that data.
    const int64_t freeBytes = GetDiskSpace(root, false);
    // The amount is added and not assigned, so whatever the run's total already held stays in it.
    run.llTotalBytes += freeBytes;
    // For the boot volume the total is its free space in sectors and not its size: 1 GiB free
    // gives 2097152.
    totalSectors = QString::number(freeBytes / 512);
    FreeSpaceEraser eraser(worker, stopFlag(worker));
    const ErasureWorker::Settings& how = worker.settings();
    const FreeSpaceEraser::Result r = eraser.EraseFreeSpace(
        root, display, how.nAlgorithm, how.nVerification, run.nVerifyInterval, run, true);
    // Like a free-space job, a completed fill counts the whole free space it was given; an
    // unfinished one only what it wrote.
    erasedSectors = r.ok ? totalSectors : QString::number(r.erasedBytes / 512);
    if (!r.ok)
        reason = r.stopped ? QString() : r.reason;
    return r.ok;
}

// The pointer leads into m_chosenDisks, so it is valid only while that list stays unchanged. Null
// means the number was not among the chosen disks.
const DiskInfo* VolumeOperations::chosenDisk(int diskNumber) const
{
    for (const DiskInfo& d : m_chosenDisks)
        if (d.nDeviceNumber == diskNumber)
            return &d;
    return nullptr;
}

// The three outputs are written only on success, and the pointers must not be null. A disk without
// a model at "/dev/sdb" is named "Local Disk (/dev/sdb)".
bool VolumeOperations::DiskIdentity(int diskNumber, QString* name, QString* serial,
                                    int64_t* sectors)
{
    const DiskInfo* chosen = chosenDisk(diskNumber);
    if (!chosen)
        return false;
    const QString model = chosen->strModel.trimmed();
    *name = (model.isEmpty() ? QStringLiteral("Local Disk") : model) + QStringLiteral(" (")
            + chosen->strDevicePath + QLatin1Char(')');
    *serial = chosen->strSerialNumber.trimmed();
    *sectors = chosen->sizeInBytes() / 512;
    return true;
}

bool VolumeOperations::IsSystemDisk(int diskNumber)
{
    const DiskInfo* chosen = chosenDisk(diskNumber);
    if (!chosen)
        return false; // unknown disk: EraseDisk refuses it for that reason
    bool known = false;
    const QStringList systemDisks = platform::disks::systemDiskNames(&known);
    // When the system disks cannot be determined, the disk counts as one. Otherwise either sign is
    // enough: the boot flag from the time of choice or its kernel name in the list read just now.
    return !known || chosen->bBootDisk || systemDisks.contains(chosen->strKernelName);
}

bool VolumeOperations::EraseDisk(ErasureWorker& worker, const ErasureWorker::Job& job,
                                 RunState& run, QString& totalSectors, QString& erasedSectors,
                                 QString& reason)
{
    totalSectors = erasedSectors = QStringLiteral("0");
    // Disk bytes start at 0x80, so 0x80 is disk 0 and 0x82 is disk 2.
    const int number = int(job.byDisk) - 0x80;
    const DiskInfo* chosen = chosenDisk(number);
    if (!chosen) {
        reason = QStringLiteral("Disk %1 is not in the disk list").arg(number);
        return false;
    }
    // Read the inventory again: the disk behind the number must be the one the user chose.
    const DiskInfo* current = nullptr;
    // The chosen disk is looked up by kernel name, and current then points into this vector, which
    // has to live until the job ends.
    const std::vector<DiskInfo> now = EnumeratePhysicalDisks(chosen->bLoop);
    for (const DiskInfo& d : now)
        if (d.strKernelName == chosen->strKernelName)
            current = &d;
    // The kernel name alone is not enough, since a disk plugged in later can take over a name that
    // has become free.
    if (!current || !SameDisk(*chosen, *current)) {
        reason = QStringLiteral("Disk %1 (%2) is no longer the disk that was chosen").arg(number).arg(chosen->strDevicePath);
        return false;
    }
    // The flag is taken from the fresh reading and not from the chosen record, which may be out of
    // date by now.
    if (current->bBootDisk) {
        reason = QStringLiteral("Disk %1 holds the running system").arg(number);
        return false;
    }

    int error = 0;
    platform::RawFile handle = platform::RawFile::open(
        current->strDevicePath,
        platform::RawFile::ReadWrite | platform::RawFile::Direct | platform::RawFile::Exclusive, &error);
    if (!handle.isOpen()) {
        reason = openFailure(current->strDevicePath, error);
        return false;
    }
    uint32_t maj = 0, min = 0;
    const int64_t size = handle.size(&error);
    // The name could have passed to another disk between the inventory and the open. With the
    // device held, its type, its number and its exact size are compared with the inventory before
    // the first write.
    if (!handle.isBlockDevice() || !platform::disks::blockDeviceNumber(current->strDevicePath, &maj, &min)
        || maj != current->nMajor || min != current->nMinor || size != current->sizeInBytes()) {
        reason = QStringLiteral("%1 changed while it was opened").arg(current->strDevicePath);
        return false;
    }
    totalSectors = QString::number(size / 512);
    // The summary names this line by the disk's model instead of a drive letter.
    worker.noteDiskCaption();
    VolumeEraser eraser(worker, stopFlag(worker), worker.eraseContext().deviceMode);
    const QString status = worker.text(ids::kErasingDiskStatus) + QLatin1Char(' ') + chosen->strModel;
    const ErasureWorker::Settings& how = worker.settings();
    const VolumeEraser::Result r = eraser.EraseSectors(&handle, size, job.byDisk,
                                                       current->strDevicePath, status, how.nAlgorithm,
                                                       how.nVerification, run.nVerifyInterval, run);
    return endSectorOverwrite(r, handle, current->strDevicePath, totalSectors, erasedSectors, reason);
}

void VolumeOperations::VolumeLetterAndLabel(const QString& path, QString* letter, QString* label)
{
    // Drive paths are left to the base class; only device paths need the lookup below.
    if (!isDevicePath(path)) {
        ErasureWorker::DeviceOperations::VolumeLetterAndLabel(path, letter, label);
        return;
    }
    // The record's letter column holds a letter, not a device path: the device keeps the
    // letter of its file system's UUID, as a mounted volume does.
    const std::optional<platform::volumes::Volume> volume = platform::volumes::unmountedVolume(path);
    *letter = volume ? volume->letter.left(1) : QString();
    *label = volume ? volume->label : QString();
}

QString VolumeOperations::DriveLabel(const QString& root)
{
    // What the record calls the volume's label is its display name: "Data (E:)", or
    // "Local Disk  (E:)" without a label, so that a report always names the volume.
    return GetDriveDisplayName(root);
}
