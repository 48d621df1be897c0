#pragma once
// The free-space, volume and disk jobs of the erasure worker.
//
// A volume job names a mounted volume ("E:\") or an unmounted block device ("/dev/sdb1"). A
// volume is overwritten only through an exclusive open of its block device (O_EXCL): a mounted
// or otherwise busy volume is refused with its reason, never unmounted by the program.
//
// The boot volume (the volume of "/", "C:\") is never overwritten as a device: its user files
// and folders are deleted where the protection rules allow it (BootVolumeEraser), then its free
// space is erased with the run's algorithm, which destroys what the deleted files held. The
// job is "Completed" only when that free-space erasure completed; what could not be deleted is
// counted in the log. The boot volume's root is a setting ("/" unless a test mounts an image as
// its stand-in); a job for the volume of "/" is refused while another root stands in for it.
//
// A disk job is checked twice before anything is written: the disk must not hold the running
// system (when that cannot be told, it counts as holding it), and it must still be the very
// disk the user chose (same device number, size and serial in a fresh inventory). Each job
// opens its own handle and closes it when it ends.

#include "engine/DiskInventory.h"
#include "engine/ErasureWorker.h"
#include "engine/ProtectedPaths.h"

#include <atomic>
#include <optional>
#include <vector>

class VolumeOperations : public ErasureWorker::DeviceOperations
{
public:
    // `chosenDisks`: the inventory the disk page showed (disk jobs are matched against it).
    // stopFlag: polled by the erasers; null: the stop flag of the worker that runs the job.
    VolumeOperations(std::vector<DiskInfo> chosenDisks, const std::atomic<int>* stopFlag);
    // The operations for a run started from the windows (the disks of the inventory the windows
    // showed; UI thread, before the run). They stop on the run's own flag.
    static std::shared_ptr<VolumeOperations> fromApp(DriveInventory& drives);

    bool EraseFreeSpace(ErasureWorker& worker, const ErasureWorker::Job& job, RunState& run,
                        int64_t& erasedBytes, QString& reason) override;
    bool EraseVolume(ErasureWorker& worker, const ErasureWorker::Job& job, RunState& run,
                     QString& totalSectors, QString& erasedSectors, QString& fileSystem,
                     QString& reason) override;
    bool IsSystemDisk(int diskNumber) override;
    bool EraseDisk(ErasureWorker& worker, const ErasureWorker::Job& job, RunState& run,
                   QString& totalSectors, QString& erasedSectors, QString& reason) override;
    QString DriveLabel(const QString& root) override;
    bool DiskIdentity(int diskNumber, QString* name, QString* serial, int64_t* sectors) override;
    void VolumeLetterAndLabel(const QString& path, QString* letter, QString* label) override;

    // The block device of a volume job's path: the path itself when it names a block device,
    // else the device of the mounted volume it names. Empty when there is none.
    static QString VolumeDevice(const QString& path);

    // The root folder of the boot volume (default "/"), and the rules its paths are judged by
    // (default: those of the running system). Paths below the root are judged as the paths
    // they would have on the system mounted there.
    void setBootVolumeRoot(const QString& root);
    QString bootVolumeRoot() const { return m_bootRoot; }
    void setBootVolumeProtection(const ProtectionSetup& setup) { m_bootProtection = setup; }
    // True when the job's path names the boot volume (its letter or its root).
    bool isBootVolume(const QString& path) const;

    // The status line while the boot volume's files are deleted (English in every language).
    static QString bootVolumeStatusText();

private:
    const std::atomic<int>* stopFlag(const ErasureWorker& worker) const
    {
        return m_stop ? m_stop : worker.eraseContext().stop;
    }
    const DiskInfo* chosenDisk(int diskNumber) const;
    bool eraseBootVolume(ErasureWorker& worker, const ErasureWorker::Job& job, RunState& run,
                         QString& totalSectors, QString& erasedSectors, QString& fileSystem,
                         QString& reason);

    std::vector<DiskInfo> m_chosenDisks;
    const std::atomic<int>* m_stop = nullptr;
    QString m_bootRoot = QStringLiteral("/");
    std::optional<ProtectionSetup> m_bootProtection;
};
