/*
 * Builds a report as one line of labels and one line of values, choosing the columns by what the
 * record holds and by the process type. Short cells are collected in two parallel lists and quoted
 * when their line is put together. The four file cells can be very long, so one pass over the file
 * rows spreads them over four temporary files, which are copied behind the other values. Output
 * starts only after that pass has succeeded, so a failed read leaves the device untouched. The
 * in-memory overload runs the same code on a buffer.
 */
#include "reports/CsvReport.h"

#include <QBuffer>
#include <QStringList>
#include <QTemporaryFile>

#include <array>
#include <memory>

namespace {

// Quotes only where needed: a"b becomes "a""b" inside its outer quotes, while plain text is
// returned unchanged.
QString csvCell(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r')
        && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// One detail cell: "/ " before each row's value, so three rows read "/ a/ b/ c".
template <typename Row>
QString joined(const std::vector<Row>& rows, QString Row::*field)
{
    QString cell;
    for (const Row& row : rows)
        cell += QStringLiteral("/ ") + row.*field;
    return cell;
}

// The same test as in csvCell. The two must stay alike, or the file cells would be quoted by other
// rules than the rest of the line.
bool needsQuotes(const QString& text)
{
    return text.contains(u',') || text.contains(u'"') || text.contains(u'\r')
           || text.contains(u'\n');
}

// One detail cell of many rows, gathered in a temporary file: its text with quotation marks
// already doubled (which changes nothing when the cell needs no quotes, as it then has none).
class SpooledCell
{
public:
    // Has to succeed before add or copyTo is used, as both work on the temporary file.
    bool open(QString* error)
    {
        if (m_file.open())
            return true;
        *error = m_file.errorString();
        return false;
    }
    void add(const QString& value)
    {
        // One value that needs quotes makes the whole cell quoted, so the flag is never reset. The
        // "/ " put before the value holds no character that matters here.
        if (!m_quoted && needsQuotes(value))
            m_quoted = true;
        QString text = QStringLiteral("/ ") + value;
        text.replace(u'"', QStringLiteral("\"\""));
        m_buffer += text.toUtf8();
        // Rows collect up to 64 KiB before they reach the file, which keeps memory use small and
        // spares a write for every row.
        if (m_buffer.size() >= (64 << 10))
            flush();
    }
    // A failed write is remembered: add ignores the result, and the failure comes out at the flush
    // in copyTo. The buffer is emptied even then, so it cannot grow after an error.
    bool flush()
    {
        if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
            m_failed = true;
        m_buffer.clear();
        return !m_failed;
    }
    // Appends the finished cell to out.
    bool copyTo(QIODevice& out, QString* error)
    {
        // The last rows may still be in the buffer, and the file position stands at the end after
        // writing; both must be put right before reading back.
        if (!flush() || !m_file.seek(0)) {
            *error = m_file.errorString();
            return false;
        }
        // The opening quotation mark can be written only now, because whether the cell needs one
        // is known after its last row.
        if (m_quoted && out.write("\"", 1) != 1) {
            *error = out.errorString();
            return false;
        }
        QByteArray chunk;
        // Copying in pieces of 256 KiB keeps a cell of any length out of memory. An empty piece
        // marks the end.
        while (!(chunk = m_file.read(256 << 10)).isEmpty()) {
            if (out.write(chunk) != chunk.size()) {
                *error = out.errorString();
                return false;
            }
        }
        if (m_quoted && out.write("\"", 1) != 1) {
            *error = out.errorString();
            return false;
        }
        return true;
    }

private:
    // The file is removed from disk when this object is destroyed, on the early returns too.
    QTemporaryFile m_file;
    QByteArray m_buffer;
    bool m_quoted = false;
    bool m_failed = false;
};

bool writeAll(QIODevice& out, const QByteArray& bytes, QString* error)
{
    if (out.write(bytes) == bytes.size())
        return true;
    *error = out.errorString();
    return false;
}

} // namespace

QByteArray WriteCsvReport(const ReportData& data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    // A failure may leave part of the report in bytes, so that is dropped. The reason is dropped
    // as well: a caller who needs it has to use the other overload.
    if (!WriteCsvReport(data, buffer, &error))
        return QByteArray();
    return bytes;
}

bool WriteCsvReport(const ReportData& data, QIODevice& out, QString* error)
{
    QStringList labels;
    QStringList values;
    // Label and value are appended together, which keeps the two lists in step; a column's
    // position is the only link between its label and its value.
    auto add = [&](const char* label, const QString& value) {
        labels << QString::fromLatin1(label);
        values << value;
    };
    // A value the record does not have drops the whole column, label included. An empty value
    // keeps the column with an empty cell.
    auto addProcess = [&](const char* label, const char* key) {
        if (std::optional<QString> v = data.processValue(QString::fromLatin1(key)))
            add(label, *v);
    };
    auto addUser = [&](const char* label, const char* key) {
        if (std::optional<QString> v = data.userValue(QString::fromLatin1(key)))
            add(label, *v);
    };

    // Only a completed run is called completed: a failed run, one whose records are incomplete
    // or one the store does not hold says what it is (or nothing).
    QString status;
    switch (data.outcome()) {
    case ReportData::Outcome::Completed: status = QStringLiteral("Completed"); break;
    case ReportData::Outcome::Aborted: status = QStringLiteral("Aborted"); break;
    case ReportData::Outcome::Failed: status = QStringLiteral("Failed"); break;
    case ReportData::Outcome::Other:
        status = data.processValue(QStringLiteral("Status")).value_or(QString());
        break;
    case ReportData::Outcome::None: break;
    }
    add("Process Status", status);
    if (std::optional<QString> mode = data.processValue(QStringLiteral("Process Mode"))) {
        // A code the program never stores has no word; its cell stays empty so that every
        // later value still stands under its label.
        QString word;
        if (*mode == u"1")
            word = QStringLiteral("Standard");
        else if (*mode == u"0")
            word = QStringLiteral("Right Click");
        else if (*mode == u"2")
            word = QStringLiteral("Scheduler");
        add("Eraser Type", word);
    }
    addProcess("ProcessID", "ProcessID");
    // Commas are taken out of the date, so "5 May, 2024" is written as "5 May 2024" and needs no
    // quotes for them.
    add("Report Date", QString(data.reportDate).remove(u','));
    addUser("Software Version", "Software Version");
    const QString type = data.processType();
    if (std::optional<QString> total = data.processValue(QStringLiteral("Total Files"))) {
        static const char* const kTotals[] = {"Erase Traces", "Erase Free Space",
                                              "Erase File & Folder", "Erase Volume"};
        // The length test keeps a type such as "12" out, and the range test keeps the index inside
        // the table. Type "2" gives index 2, "Erase File & Folder".
        if (type.size() == 1 && type[0] >= u'0' && type[0] <= u'3')
            add(kTotals[type[0].unicode() - u'0'], *total);
        else if (type == u"6")
            add("Erase Disk", *total);
    }
    addProcess("Succesfull Erased", "Succesfull Erased");
    addProcess("Failed To Erase", "Failed To Erase");
    addUser("OS Name", "OS Name");
    addUser("OS Version", "OS Version");
    addUser("Computer Name", "Computer Name");
    addUser("Mac Address", "MacAddress");
    addUser("Manufacturer", "Manufacturer");
    addProcess("ProcessStart Time", "ProcessStart Time");
    addProcess("ProcessEnd Time", "ProcessEnd Time");
    // The record only decides whether the column appears; the text comes from algorithmName.
    // Verification below works the same way.
    if (data.userValue(QStringLiteral("Wiping Algorithm")))
        add("Wiping Algorithm", data.algorithmName);
    if (data.userValue(QStringLiteral("Verification")))
        add("Verification", data.verificationName);
    addUser("Erasure Person", "Erasure Person");
    addUser("Department Name", "Department Name");
    addUser("Validator Person", "Validator Person");
    addUser("Department Address", "Validator Department");

    // A files run's four detail cells hold every row: they are written after the other cells,
    // from temporary files filled in one pass over the rows.
    const bool fileCells = type == u"0" || type == u"2";
    // Only the labels are added here, so labels is four entries longer than values until the file
    // cells are written. They must therefore be the last columns.
    if (fileCells) {
        for (const char* label : {"File Name", "File Path", "File Size", "File Status"})
            labels << QString::fromLatin1(label);
    } else if (type == u"1") {
        add("Volume Lable", joined(data.freeSpace, &DeletedDataRow::DriveLabel));
        add("Total Free Space", joined(data.freeSpace, &DeletedDataRow::TotalUnusedSpace));
        add("Erased Free Space", joined(data.freeSpace, &DeletedDataRow::ErasedUnusedSpace));
        add("Erased Status", joined(data.freeSpace, &DeletedDataRow::Status));
    } else if (type == u"3") {
        add("Volume Lable", joined(data.volumes, &VolumeDataRow::DriveLabel));
        add("File System", joined(data.volumes, &VolumeDataRow::FileSystem));
        add("Total Sector", joined(data.volumes, &VolumeDataRow::TotalSector));
        add("Total Erased  Sector", joined(data.volumes, &VolumeDataRow::TotalErasedSector));
        add("Status", joined(data.volumes, &VolumeDataRow::Status));
    } else if (type == u"6") {
        // The three texts grow in one loop so that DiskOfRow is called once for a row and the
        // entries stay in the same order in all three cells.
        QString names, serials, sizes;
        for (const VolumeDataRow& v : data.volumes) {
            const DiskRowText disk = DiskOfRow(v);
            names += QStringLiteral("/ ") + disk.name;
            serials += QStringLiteral("/ ") + disk.serial;
            sizes += QStringLiteral("/ ") + disk.size;
        }
        add("Disk", names);
        add("Serial Number", serials);
        add("Size", sizes);
        add("Total Sector", joined(data.volumes, &VolumeDataRow::TotalSector));
        add("Total Erased  Sector", joined(data.volumes, &VolumeDataRow::TotalErasedSector));
        add("Status", joined(data.volumes, &VolumeDataRow::Status));
    }

    std::array<SpooledCell, 4> cells;
    if (fileCells) {
        // The files are opened before anything goes to out, so a full or unwritable temporary
        // folder fails without leaving half a report.
        for (SpooledCell& cell : cells)
            if (!cell.open(error))
                return false;
        const bool read = data.forEachFile(
            [&cells](const FileDataRow& row) {
                cells[0].add(row.FileName);
                cells[1].add(row.FilePath);
                cells[2].add(row.FileSize);
                cells[3].add(row.FileStatus);
            },
            error);
        if (!read)
            return false;
    }

    const auto line = [](const QStringList& row) {
        QStringList quoted;
        for (const QString& cell : row)
            quoted << csvCell(cell);
        return quoted.join(u',').toUtf8();
    };
    // The values line gets no line break yet, because the file cells still belong to it. Process
    // Status is always present, so the comma before the first file cell always follows a value.
    if (!writeAll(out, line(labels) + "\r\n", error) || !writeAll(out, line(values), error))
        return false;
    if (fileCells) {
        for (SpooledCell& cell : cells)
            if (!writeAll(out, QByteArrayLiteral(","), error) || !cell.copyTo(out, error))
                return false;
    }
    return writeAll(out, QByteArrayLiteral("\r\n"), error);
}
