#pragma once
// The free-space, volume and disk jobs of the erasure worker.
//
// A volume job names a mounted volume ("E:\") or an unmounted block device ("/dev/sdb1"). A
// volume is overwritten only through an exclusive open of its block device (O_EXCL): a mounted
// or otherwise busy volume is refused with its reason, never unmounted by the program. The
// volume of "/" ("C:\") is never overwritten as a device.
//
// A disk job is checked twice before anything is written: the disk must not hold the running
// system (when that cannot be told, it counts as holding it), and it must still be the very
// disk the user chose (same device number, size and serial in a fresh inventory). Each job
// opens its own handle and closes it when it ends.

#include "engine/DiskInventory.h"
#include "engine/ErasureWorker.h"

#include <atomic>
#include <vector>

class VolumeOperations : public ErasureWorker::DeviceOperations
{
public:
    // `chosenDisks`: the inventory the disk page showed (disk jobs are matched against it).
    VolumeOperations(std::vector<DiskInfo> chosenDisks, const std::atomic<int>* stopFlag);
    // The operations for a run started from the windows (application object's disks and stop
    // flag; UI thread).
    static std::shared_ptr<VolumeOperations> fromApp();

    bool EraseFreeSpace(ErasureWorker& worker, const ErasureWorker::Job& job, RunState& run,
                        int64_t& erasedBytes, QString& reason) override;
    bool EraseVolume(ErasureWorker& worker, const ErasureWorker::Job& job, RunState& run,
                     QString& totalSectors, QString& erasedSectors, QString& fileSystem,
                     QString& reason) override;
    bool IsSystemDisk(int diskNumber) override;
    bool EraseDisk(ErasureWorker& worker, const ErasureWorker::Job& job, RunState& run,
                   QString& totalSectors, QString& erasedSectors, QString& reason) override;
    QString DriveLabel(const QString& root) override;

    // The block device of a volume job's path: the path itself when it names a block device,
    // else the device of the mounted volume it names. Empty when there is none.
    static QString VolumeDevice(const QString& path);

private:
    const DiskInfo* chosenDisk(int diskNumber) const;

    std::vector<DiskInfo> m_chosenDisks;
    const std::atomic<int>* m_stop = nullptr;
};
