/*
 * Keeps a user's choice of traces on disk and brings it back onto the nodes of a catalogue.
 * LoadTraceSettings ties the parts together: it reads the file, writes the default selection when
 * there is none and reads again, then matches records to nodes by parent id and id. encode and
 * decode share one byte layout, so a change to either needs the same change in the other. Nothing
 * is kept between calls; data passes through arguments and the file.
 */
#include "traces/TraceSettingFile.h"

#include "platform/PrivateFile.h"
#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <map>
#include <utility>

namespace tracesetting {

namespace {

// A catalogue has a few thousand nodes; a file far larger than that is not a selection.
constexpr int64_t kMaxBytes = int64_t(kRecordSize) * 1000000;

} // namespace

QByteArray encode(const std::vector<TraceSettingRecord>& records)
{
    // The array gets its final size here, so the loop can advance p without a bounds check: 3
    // records give 30 bytes. No records give an empty array.
    QByteArray bytes(qsizetype(records.size()) * kRecordSize, '\0');
    uchar* p = reinterpret_cast<uchar*>(bytes.data());
    for (const TraceSettingRecord& r : records) {
        qToLittleEndian<int32_t>(r.parentId, p);
        qToLittleEndian<int32_t>(r.id, p + 4);
        qToLittleEndian<uint16_t>(r.checkState, p + 8);
        p += kRecordSize;
    }
    return bytes;
}

std::vector<TraceSettingRecord> decode(const QByteArray& bytes)
{
    std::vector<TraceSettingRecord> out;
    // Integer division drops a partial record at the end: 25 bytes give 2 records, and the last 5
    // bytes are not read.
    const qsizetype whole = bytes.size() / kRecordSize;
    out.reserve(size_t(whole));
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < whole; ++i, p += kRecordSize)
        out.push_back({qFromLittleEndian<int32_t>(p), qFromLittleEndian<int32_t>(p + 4),
                       qFromLittleEndian<uint16_t>(p + 8)});
    return out;
}

ReadStatus read(const QString& path, std::vector<TraceSettingRecord>* records, QString* reason)
{
    QByteArray bytes;
    const platform::safefile::ReadResult r = platform::safefile::readRegularFile(path, kMaxBytes, bytes);
    // Stores the reason only if the caller asked for one. Every failing path leaves *records
    // untouched, so a caller must look at the status first.
    auto fail = [&](ReadStatus status, const QString& why) {
        if (reason)
            *reason = why;
        return status;
    };
    switch (r.status) {
    case platform::safefile::ReadStatus::Ok:
        break;
    case platform::safefile::ReadStatus::Missing:
        return fail(ReadStatus::Missing, QStringLiteral("no such file"));
    case platform::safefile::ReadStatus::Link:
        return fail(ReadStatus::Refused, QStringLiteral("a symbolic link"));
    case platform::safefile::ReadStatus::NotRegular:
        return fail(ReadStatus::Refused, QStringLiteral("not a regular file"));
    case platform::safefile::ReadStatus::TooLarge:
        return fail(ReadStatus::Refused, QStringLiteral("too large"));
    case platform::safefile::ReadStatus::Error:
        return fail(ReadStatus::Error, QString::fromLocal8Bit(std::strerror(r.error)));
    }
    // Whoever owns the file chooses what a run of this user erases: only the user's own counts.
    if (r.owner != platform::safefile::effectiveUid())
        return fail(ReadStatus::Refused, QStringLiteral("owned by another user"));
    if (records)
        *records = decode(bytes);
    return ReadStatus::Ok;
}

bool write(const QString& path, const std::vector<TraceSettingRecord>& records, QString* reason)
{
    // Whoever placed a link at path would choose what this user (perhaps root) saves over: a
    // link is refused, as the reader refuses it.
    if (QFileInfo(path).isSymLink()) {
        // The link itself is tested, so one whose target does not exist is refused too.
        if (reason)
            *reason = QStringLiteral("a symbolic link");
        return false;
    }
    // The user's alone from the first byte; a short write (file too large, disk full) keeps
    // the old file.
    return platform::writePrivateFile(path, encode(records), reason);
}

std::vector<TraceSettingRecord> recordsOf(const TraceItemList& list)
{
    std::vector<TraceSettingRecord> out;
    out.reserve(list.size());
    for (const TraceItem& node : list)
        out.push_back({node.parentId, node.id, uint16_t(node.checkState)});
    return out;
}

} // namespace tracesetting

int GetDefaultBrowserItemState(const QString& /*name*/)
{
    return TraceChecked;
}

int DefaultTraceState(const TraceItem& node)
{
    const int id = node.id;
    const int parent = node.parentId;
    // A node that no rule below matches keeps the state it came with.
    int state = node.checkState;
    // The rules in order; a later rule overrides an earlier one.
    if (id == 5 || id == 3 || parent == 5) {
        // Id 1000 under parent 5 becomes partly checked here and checked on the next step; id 8000
        // ends unchecked. The id tests count only inside this block.
        state = TracePartlyChecked;
        if (id == 1000 || id == 2000 || id == 3000 || id == 5000 || id == 6000 || id == 7000)
            state = TraceChecked;
        if (id == 8000)
            state = TraceUnchecked;
    }
    // Both ends belong to the range, so children of 1000 are covered and children of 8000 are not.
    if (parent >= 1000 && parent <= 7999)
        state = GetDefaultBrowserItemState(node.name);
    if (id == 4 || parent == 4) {
        state = TracePartlyChecked;
        if (id == 10 || id == 30 || id == 40 || id == 50)
            state = TraceUnchecked;
    }
    if (parent == 20)
        state = id == 317000 ? TracePartlyChecked : TraceUnchecked;
    // Only one child of each parent is touched: under 317100 it is 317102. Its siblings keep the
    // state they had so far.
    static const int kMediaPlayerUsers[] = {317100, 317200, 317300, 317400, 317500};
    for (int user : kMediaPlayerUsers)
        if (parent == user && id == user + 2)
            state = TraceChecked;
    if (parent == 317000)
        state = TracePartlyChecked;
    // The last rule, so for children of this parent it decides alone, whatever the earlier ones
    // set.
    if (parent == traceids::kSystemTraces)
        state = id == 601000 ? TraceUnchecked : TraceChecked;
    return state;
}

std::vector<TraceSettingRecord> DefaultTraceSettings(const TraceItemList& catalogue)
{
    std::vector<TraceSettingRecord> out;
    out.reserve(catalogue.size());
    for (const TraceItem& node : catalogue)
        out.push_back({node.parentId, node.id, uint16_t(DefaultTraceState(node))});
    return out;
}

tracesetting::ReadStatus LoadTraceSettings(const QString& path, const TraceItemList& catalogue,
                                           TraceItemList& settings, QString* reason)
{
    std::vector<TraceSettingRecord> records;
    tracesetting::ReadStatus status = tracesetting::read(path, &records, reason);
    // If the defaults cannot be written, the caller gets Missing with the reason from write, and
    // settings is unchanged.
    if (status == tracesetting::ReadStatus::Missing) {
        // The first start: the default selection is written, then read back like any other.
        if (!tracesetting::write(path, DefaultTraceSettings(catalogue), reason))
            return status;
        // The new file passes the same link, owner and size checks as an old one, and this second
        // status is what the caller sees.
        status = tracesetting::read(path, &records, reason);
    }
    if (status != tracesetting::ReadStatus::Ok)
        return status;

    // emplace does not replace an existing key, which is how the first record of a pair wins.
    std::map<std::pair<int, int>, int> first;
    for (const TraceSettingRecord& r : records)
        first.emplace(std::make_pair(r.parentId, r.id), int(r.checkState));
    // Nodes are appended, so entries already in settings stay in front.
    settings.reserve(settings.size() + catalogue.size());
    for (const TraceItem& node : catalogue) {
        TraceItem copy = node;
        const auto it = first.find({node.parentId, node.id});
        // A node without a record, such as one added to the catalogue after the file was saved,
        // gets the partly checked state. Records that match no node are dropped.
        copy.checkState = it == first.end() ? TracePartlyChecked : it->second;
        settings.push_back(std::move(copy));
    }
    return status;
}
