#pragma once
// The nodes of the trace lists: a trace item of the catalogue tree with its list of paths.
// Plain records, allocated one by one and freed one by one by the list that owns them.

#include <QString>
#include <cstdint>

// One path of a trace item: a file, a folder whose contents are meant (ending "/*"), a path
// ending "#SYSEVENT" (the system event logs), or a registry key below a root key.
struct TracePath
{
    QString strFilePath;       // file or folder path; empty for a registry path
    int32_t nRootKey = 0;      // value of a predefined registry root key; 0 for a file path
    QString strKeyPath;        // registry key path relative to nRootKey
    TracePath* pNext = nullptr;
};

// One node of a trace list (category, application, user, version or trace leaf).
struct TraceItem
{
    QString strName;               // in the user-interface language
    TracePath* pPaths = nullptr;   // first path, null when the item has none
    int nCheckState = 1;           // 2 checked, 3 partly checked, 1 unchecked
    TraceItem* pNext = nullptr;
};
