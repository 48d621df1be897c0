#pragma once
// The registry keys of the program, below HKEY_CURRENT_USER. Every reader and writer of these
// keys names them through this header, so that a key path is spelled once.

#include <QString>

// The erasure settings, the record-store and cloud settings, the run counters.
inline const QString kErasureKey = QStringLiteral("Software\\Morvane\\Vantrell File Erasure");
// The product settings: language, update, help and support links, system information.
inline const QString kProductKey = QStringLiteral("Software\\Morvane\\Vantrell File");
