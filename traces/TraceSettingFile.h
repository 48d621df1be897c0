#pragma once
// The saved trace selection: the file "Setting" in the program's data folder, a sequence of
// 10-byte little-endian records (parent id int32, id int32, check state uint16), no header.
// A node is named by its pair (parent id, id); the first record of a pair wins.
//
// The file decides what a trace run erases, a run as root included, so it is trusted only when
// it is a regular file of the user the program runs as: a link, a FIFO or a file that another
// user owns is refused and the selection stays empty (nothing is checked). It is written whole,
// through a temporary file that replaces it, with mode 0600.

#include "traces/TraceModel.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct TraceSettingRecord
{
    int32_t parentId = 0;
    int32_t id = 0;
    uint16_t checkState = 0;
    bool operator==(const TraceSettingRecord&) const = default;
};

namespace tracesetting {

constexpr int kRecordSize = 10;

QByteArray encode(const std::vector<TraceSettingRecord>& records);
// Every whole record, in file order; a trailing partial record is left out.
std::vector<TraceSettingRecord> decode(const QByteArray& bytes);

enum class ReadStatus { Ok, Missing, Refused, Error };
// Reads the file. Refused: not a regular file of this user (or larger than any catalogue).
ReadStatus read(const QString& path, std::vector<TraceSettingRecord>* records, QString* reason = nullptr);
// Replaces the file with the records (mode 0600); false with the reason when nothing was written.
bool write(const QString& path, const std::vector<TraceSettingRecord>& records, QString* reason = nullptr);

// One record per node, in list order, with the node's check state.
std::vector<TraceSettingRecord> recordsOf(const TraceItemList& list);

} // namespace tracesetting

// The default state of a browser trace: checked.
int GetDefaultBrowserItemState(const QString& name);
// The state a catalogue node has in the default selection.
int DefaultTraceState(const TraceItem& node);
// The default selection of a catalogue: one record per node, in catalogue order.
std::vector<TraceSettingRecord> DefaultTraceSettings(const TraceItemList& catalogue);

// Writes the defaults when the file is missing, then appends one copy of every catalogue node to
// settings with the state of its first matching record (3 when none matches). A file that cannot
// be read or is refused leaves settings as it was. Returns the read status.
tracesetting::ReadStatus LoadTraceSettings(const QString& path, const TraceItemList& catalogue,
                                           TraceItemList& settings, QString* reason = nullptr);
