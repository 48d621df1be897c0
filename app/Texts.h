#pragma once
// Texts made from numbers that many windows, logs and records show: sizes, the names and pass
// counts of the overwrite algorithms, and the names of the verification modes. The names come
// from the string table by the default lookup (the system's language choice).

#include <QString>
#include <cstdint>

// A byte count in steps of 1024 with two decimals: "1.50 KB", "465.76 GB", "0.00 bytes".
// Computed in single precision, so large counts are cut to 24 significant bits and values just
// below a unit come out as "1024.00" of the unit below.
QString FormatSize(int64_t bytes);

// Display name of overwrite algorithm index 0..17; empty for any other index.
QString GetAlgorithmName(int index);
// The same name in the given language (0 English ... 6 Dutch), as a report in that language
// shows it.
QString GetAlgorithmName(int index, int language);

// Number of passes that algorithm index writes, a blank and "Write Pass" / "Write Passes".
// Outside 0..17 the count is empty: " Write Passes".
QString GetWritePassesText(int index);

// The same in the given language (0 English ... 6 Dutch).
QString GetWritePassesText(int index, int language);

// Number of write passes of algorithm index 0..17; 0 for any other index.
int GetWritePassCount(int index);

// Name of verification index 0 (none), 1 (random), 2 (total); empty for any other index.
QString GetVerificationName(int index);
QString GetVerificationName(int index, int language);
