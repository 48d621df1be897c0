#include "reports/CsvReport.h"

#include <QStringList>

namespace {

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

} // namespace

QByteArray WriteCsvReport(const ReportData& data)
{
    QStringList labels;
    QStringList values;
    auto add = [&](const char* label, const QString& value) {
        labels << QString::fromLatin1(label);
        values << value;
    };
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
    add("Report Date", QString(data.reportDate).remove(u','));
    addUser("Software Version", "Software Version");
    const QString type = data.processType();
    if (std::optional<QString> total = data.processValue(QStringLiteral("Total Files"))) {
        static const char* const kTotals[] = {"Erase Traces", "Erase Free Space",
                                              "Erase File & Folder", "Erase Volume"};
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
    if (data.userValue(QStringLiteral("Wiping Algorithm")))
        add("Wiping Algorithm", data.algorithmName);
    if (data.userValue(QStringLiteral("Verification")))
        add("Verification", data.verificationName);
    addUser("Erasure Person", "Erasure Person");
    addUser("Department Name", "Department Name");
    addUser("Validator Person", "Validator Person");
    addUser("Department Address", "Validator Department");

    if (type == u"0" || type == u"2") {
        add("File Name", joined(data.files, &FileDataRow::FileName));
        add("File Path", joined(data.files, &FileDataRow::FilePath));
        add("File Size", joined(data.files, &FileDataRow::FileSize));
        add("File Status", joined(data.files, &FileDataRow::FileStatus));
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

    QByteArray out;
    for (const QStringList* row : {&labels, &values}) {
        QStringList cells;
        for (const QString& cell : *row)
            cells << csvCell(cell);
        out += cells.join(u',').toUtf8();
        out += "\r\n";
    }
    return out;
}
