#pragma once
// The path of a trace as the erasure engine reads it. The trace catalogue (traces/) builds its
// path lists from these records; the engine only walks a chain of them.

#include <QString>
#include <cstdint>

// One path of a trace. rootKey 0: a file trace (filePath; "\*" at its end means the folder's
// contents, "#SYSEVENT" an event log); otherwise a registry trace below the predefined root whose
// handle value rootKey holds (keyPath "\*" at its end: the whole key; "\#": one value whose data
// is overwritten with a space; else the value named by the last component).
struct TracePath
{
    QString filePath;
    uint32_t rootKey = 0;
    QString keyPath;
    const TracePath* next = nullptr;
};
