#pragma once
// The volume page (erasure mode 3): the volume rows of the free-space page for every mounted
// volume, followed by the volumes that are not mounted (partitions and loop devices with a file
// system, on disks that do not hold the running system; they are named by their device). Erase
// Now hands one volume job per ticked row to the erase list and writes the format scripts.

#include "ui/EraseDeletedDataDlg.h"

class CEraseVolumeDlg : public CEraseDeletedDataDlg
{
    Q_OBJECT
public:
    explicit CEraseVolumeDlg(QWidget* parent = nullptr);
    bool AddCheckedVolumes() override;
};
