#pragma once
// The mode of the main window (CurrentMode): which page the user opened, and so what a run
// started from there erases. The numbers are stored (a run's process type in the record store,
// its cloud documents and reports) and must not change.

enum class EraseMode : int {
    Traces = 0,
    FreeSpace = 1,      // deleted data: the free space of volumes
    FilesFolders = 2,
    Volume = 3,
    Schedule = 4,
    Reports = 5,
    Disk = 6,
};

// The stored number of a mode.
constexpr int modeNumber(EraseMode mode) { return static_cast<int>(mode); }
