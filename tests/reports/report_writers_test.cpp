// The report writers on a fixed run: byte-exact golden files in English and Japanese, and checks
// by outside tools (Python's csv module, xmllint) on records whose names hold everything that
// breaks careless writers: quotes, "<", "&", "]]>", commas, line breaks, emoji.

#include "records/CloudUpload.h"
#include "reports/CsvReport.h"
#include "reports/HtmlPreview.h"
#include "reports/ReportData.h"
#include "reports/ReportFiles.h"
#include "reports/XmlReport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds one made-up erase run in memory and passes it to the CSV, XML and HTML writers and to the
// functions that name and save reports. filesRun is the common source: it fills a ReportData from
// processRows and userRows, and most tests start from it and change only the fields they are
// about. Written bytes are then compared with stored fixtures, read back by an outside program
// through a temporary file, or searched for forbidden text. The expected values in the tests
// repeat literals from filesRun and userRows, so a change there must be carried into the tests and
// the golden files.
const QString kHostileName = QStringLiteral("a,\"b\" <i>&amp; ]]> x\r\ny 😀 日本.txt");
// Holds a bare LF, where kHostileName holds CR LF, so both kinds of line break go through the
// writers.
const QString kHostilePerson = QStringLiteral("O'Brien & <Sons>, \"Ltd\"\nline ]]>");

// Turns label and value pairs into one row per pair, in the order given. A label that matches no
// branch still yields a row, but its value is stored nowhere.
std::vector<ProcessInfoRow> processRows(const QList<std::pair<const char*, QString>>& values)
{
    std::vector<ProcessInfoRow> rows;
    // Declared outside the loop on purpose of the result: each row keeps the values set by earlier
    // pairs. With the list in filesRun, the third row holds EraserType "2", TotalFiles "3" and
    // SuccesfullErased "2", and the last row holds the whole set. Only Label belongs to one row
    // alone.
    ProcessInfoRow r;
    for (const auto& [label, value] : values) {
        const QString l = QString::fromLatin1(label);
        if (l == u"Process Mode") r.EraserType = value;
        else if (l == u"Total Files") r.TotalFiles = value;
        else if (l == u"Succesfull Erased") r.SuccesfullErased = value;
        else if (l == u"Failed To Erase") r.FailedToErase = value;
        else if (l == u"ProcessStart Time") r.ProcessStartTime = value;
        else if (l == u"ProcessEnd Time") r.ProcessEndTime = value;
        else if (l == u"ProcessID") r.ProcessID = value;
        else if (l == u"Process Type") r.ProcessType = value;
        else if (l == u"Status") r.Status = value;
        else if (l == u"Send Data") r.SendData = value;
        r.Label = l;
        rows.push_back(r);
    }
    return rows;
}

// Builds the user rows the same cumulative way as processRows. The person is a parameter; the
// other values are fixed.
std::vector<UserDataRow> userRows(const QString& person)
{
    // Pairs each label with the member that takes its value. Label and member name can differ:
    // "Validator Department" fills DepartmentAddress, which the CSV test looks up under
    // "Department Address".
    const std::pair<const char*, QString UserDataRow::*> fields[] = {
        {"Digital Signature", &UserDataRow::DigitalSignature},
        {"Software Version", &UserDataRow::SoftwareVersion},
        {"OS Name", &UserDataRow::OSName},
        {"OS Version", &UserDataRow::OSVersion},
        {"Computer Name", &UserDataRow::ComputerName},
        {"MacAddress", &UserDataRow::MacAddress},
        {"Wiping Algorithm", &UserDataRow::WipingAlgorithm},
        {"Verification", &UserDataRow::Verification},
        {"Erasure Person", &UserDataRow::ErasurePerson},
        {"Department Name", &UserDataRow::DepartmentName},
        {"Validator Person", &UserDataRow::ValidatorPerson},
        {"Validator Department", &UserDataRow::DepartmentAddress},
        {"Manufacturer", &UserDataRow::Manufacturer},
        {"Computer Type", &UserDataRow::ComputerType},
    };
    // Matched to fields by position alone, 14 entries in each. The loop runs to the size of
    // fields, so an entry added or moved in one array needs the same change in the other, or
    // values land under wrong labels or are read past the end.
    const QString values[] = {QStringLiteral("SIG-1"), QStringLiteral("3.1.0"),
                              QStringLiteral("Debian GNU/Linux"), QStringLiteral("12"),
                              QStringLiteral("host<1>&\"q\""), QStringLiteral("00:11:22:33:44:55"),
                              QStringLiteral("3"), QStringLiteral("1"), person,
                              QStringLiteral("R&D, \"Labs\""), QStringLiteral("山田 太郎"),
                              QStringLiteral("品質保証"), QStringLiteral("Acme <GmbH>"),
                              QStringLiteral("Desktop")};
    std::vector<UserDataRow> rows;
    UserDataRow r;
    for (size_t i = 0; i < std::size(fields); ++i) {
        r.*(fields[i].second) = values[i];
        r.Label = QString::fromLatin1(fields[i].first);
        rows.push_back(r);
    }
    return rows;
}

// A files-and-folders run of three files, one of them with a hostile name.
ReportData filesRun(int language)
{
    // The counts agree with the file list below: three files, two "Completed" and one "Failed".
    ReportData d;
    d.reportId = QStringLiteral("1024");
    d.language = language;
    // Five minutes past midnight on the first of January shows whether day, hour and minute keep
    // their leading zeros.
    d.reportDate = FormatReportDateTime(QDateTime(QDate(2025, 1, 1), QTime(0, 5, 0)));
    d.process = processRows({{"Process Mode", QStringLiteral("2")},
                             {"Total Files", QStringLiteral("3")},
                             {"Succesfull Erased", QStringLiteral("2")},
                             {"Failed To Erase", QStringLiteral("1")},
                             {"ProcessStart Time", QStringLiteral("March 07, 2024  09:05:30")},
                             {"ProcessEnd Time", QStringLiteral("March 07, 2024  09:06:01")},
                             {"ProcessID", QStringLiteral("1024")},
                             {"Process Type", QStringLiteral("2")},
                             {"Status", QStringLiteral("Aborted")},
                             {"Send Data", QStringLiteral("0")}});
    d.user = userRows(kHostilePerson);
    // Sizes are byte counts held as text: 1536 is one and a half times 1024, 3298534883328 is
    // three times 1024 to the fourth power and does not fit in 32 bits, and 1023 is one below
    // 1024.
    d.files = {{kHostileName, QStringLiteral("/home/u/") + kHostileName, QStringLiteral("Failed"),
                QStringLiteral("1536"), QString()},
               {QStringLiteral("b.doc"), QStringLiteral("/home/u/b.doc"),
                QStringLiteral("Completed"), QStringLiteral("3298534883328"), QString()},
               {QStringLiteral("写真.jpg"), QStringLiteral("/home/u/写真.jpg"),
                QStringLiteral("Completed"), QStringLiteral("1023"), QString()}};
    d.algorithmName = QStringLiteral("US DoD 5220.22-M (3 passes)");
    d.verificationName = QStringLiteral("Random Verification");
    d.header = QStringLiteral("Acme_Report");
    // The space and angle brackets must be percent-encoded when the page refers to this file. The
    // right logo is a web address with a quote in it, which would end an attribute early if
    // written raw.
    d.topLogoPath = QStringLiteral("/opt/logo <top>.png");
    d.rightLogoPath = QStringLiteral("http://evil.example/x.png\"onerror=\"alert(1)");
    return d;
}

// A fixture that cannot be opened comes back as empty bytes, so a missing golden file shows up as
// a failed comparison in expectGolden, which can then create it.
QByteArray readFixture(const QString& name)
{
    QFile f(QStringLiteral(VANTRELL_FIXTURES_DIR "/reports/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// VANTRELL_WRITE_GOLDEN=1 rewrites a golden file that differs, after the comparison has failed
// and shown the difference (read it before committing); a second run then passes.
void expectGolden(const QString& name, const QByteArray& bytes)
{
    const QByteArray golden = readFixture(name);
    // EXPECT rather than ASSERT, because an ASSERT would return here and the rewrite below would
    // never run.
    EXPECT_EQ(bytes, golden) << name.toStdString();
    // Only the presence of the variable counts, so setting it to 0 also turns rewriting on.
    if (bytes != golden && qEnvironmentVariableIsSet("VANTRELL_WRITE_GOLDEN")) {
        QFile f(QStringLiteral(VANTRELL_FIXTURES_DIR "/reports/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
}

// Replaces a file of the same name, so a loop can reuse one name. The bytes are flushed when f is
// destroyed on return, before a caller hands the path to another program.
QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(ReportWriters, GoldenFilesInEnglishAndJapanese)
{
    // Language 0 is English and 3 is Japanese; the tag picks the fixture, for example files_ja.csv
    // for language 3.
    for (int language : {0, 3}) {
        const QString tag = language == 0 ? QStringLiteral("en") : QStringLiteral("ja");
        const ReportData d = filesRun(language);
        expectGolden(QStringLiteral("files_%1.csv").arg(tag), WriteCsvReport(d));
        expectGolden(QStringLiteral("files_%1.xml").arg(tag), WriteXmlReport(d));
        expectGolden(QStringLiteral("files_%1.html").arg(tag), WriteHtmlPreview(d));
    }
}

TEST(ReportWriters, CsvReadsBackWithPythonToTheSameCells)
{
    QTemporaryDir dir;
    const QByteArray csv = WriteCsvReport(filesRun(0));
    ASSERT_TRUE(csv.endsWith("\r\n"));
    const QString path = writeTemp(dir, QStringLiteral("r.csv"), csv);
    QByteArray out;
    // With newline='' Python leaves CR LF inside quoted cells alone, and strict=True turns
    // malformed quoting into an error and so a non-zero exit. json.dumps writes pure ASCII by
    // default, so emoji and Japanese text arrive whatever the output encoding is.
    ASSERT_EQ(testsupport::runProgram(
                  QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import csv,json,sys\n"
                                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                  "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                   path},
                  &out),
              0)
        << out.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    // One record of labels and one of values. A line break that escaped its quotes would add a
    // record and fail here.
    ASSERT_EQ(rows.size(), 2);
    const QJsonArray labels = rows[0].toArray();
    const QJsonArray values = rows[1].toArray();
    ASSERT_EQ(labels.size(), values.size());
    // Returns the value under the first column with this label. A missing column is recorded as a
    // failure and gives an empty text, so the remaining cells are still checked.
    auto cell = [&](const char* label) {
        for (qsizetype i = 0; i < labels.size(); ++i)
            if (labels[i].toString() == QLatin1String(label))
                return values[i].toString();
        ADD_FAILURE() << "no column " << label;
        return QString();
    };
    EXPECT_EQ(cell("Process Status"), u"Aborted");
    // The stored mode "2" is written as a word.
    EXPECT_EQ(cell("Eraser Type"), u"Scheduler");
    // The comma after the day, present in the stored report date, is gone in this column, while
    // the process start time below keeps its comma.
    EXPECT_EQ(cell("Report Date"), u"January 01 2025  00:05:00");
    EXPECT_EQ(cell("Erase File & Folder"), u"3");
    EXPECT_EQ(cell("ProcessStart Time"), u"March 07, 2024  09:05:30");
    EXPECT_EQ(cell("Computer Name"), u"host<1>&\"q\"");
    EXPECT_EQ(cell("Erasure Person"), kHostilePerson);
    EXPECT_EQ(cell("Department Name"), u"R&D, \"Labs\"");
    EXPECT_EQ(cell("Department Address"), u"品質保証");
    // The files share one cell: each name is preceded by "/ " and nothing else separates them. The
    // sizes below follow the same pattern and order, as plain byte counts.
    EXPECT_EQ(cell("File Name"), QStringLiteral("/ ") + kHostileName + QStringLiteral("/ b.doc/ 写真.jpg"));
    EXPECT_EQ(cell("File Size"), u"/ 1536/ 3298534883328/ 1023");
}

TEST(ReportWriters, XmlIsWellFormedInEveryLanguageAndForEveryKind)
{
    QTemporaryDir dir;
    for (int language = 0; language <= 6; ++language) {
        // Seven languages, five types and four headers make 140 documents. Type "5" is the one
        // that ReportFileName gives no suffix.
        for (const char* type : {"0", "1", "2", "3", "5"}) {
            ReportData d = filesRun(language);
            // Rows built before the "Process Type" pair have an empty ProcessType, so the type is
            // set in each row and does not depend on which one the writer reads.
            for (ProcessInfoRow& r : d.process)
                r.ProcessType = QString::fromLatin1(type);
            // Free-space and volume rows are filled in for each type, with the file rows still
            // present, so the hostile name is there whichever list a report draws on.
            d.freeSpace = {{QString(), kHostileName, QStringLiteral("100"), QStringLiteral("90"),
                            QStringLiteral("Completed & <ok>")}};
            d.volumes = {{QStringLiteral("D:"), QStringLiteral("Aborted"), QString(), QString(),
                          kHostileName, QStringLiteral("ext4"), QStringLiteral("2048"),
                          QStringLiteral("100")}};
            // An empty text, or one with a space or markup, cannot serve as an XML element name as
            // it stands, and XML reserves names that begin with "xml". The Japanese header covers
            // letters outside ASCII.
            for (const QString& header : {QString(), QStringLiteral("Bad Header<&>"),
                                          QStringLiteral("報告"), QStringLiteral("xml-x")}) {
                d.header = header;
                const QString path = writeTemp(dir, QStringLiteral("r.xml"), WriteXmlReport(d));
                QByteArray out;
                // A failure does not stop the loops, and the message names the combination that
                // caused it.
                EXPECT_EQ(testsupport::runProgram(QStringLiteral("xmllint"),
                                                  {QStringLiteral("--noout"), path}, &out),
                          0)
                    << "language " << language << " type " << type << " header "
                    << header.toStdString() << ": " << out.toStdString();
            }
        }
    }
}

TEST(ReportWriters, XmlValuesReadBackAsStored)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, QStringLiteral("r.xml"), WriteXmlReport(filesRun(0)));
    QByteArray out;
    // Files are numbered from zero, so File0 is the one with the hostile name. The XPath string()
    // function gives the text after entities and references are resolved.
    ASSERT_EQ(testsupport::runProgram(
                  QStringLiteral("xmllint"),
                  {QStringLiteral("--xpath"),
                   QStringLiteral("string(//Component[@name='File0']/Component"
                                  "[@name='File Name:'])"),
                   path},
                  &out),
              0);
    // xmllint writes the line break of the value as it stands (CR from its reference, LF).
    if (out.endsWith('\n'))
        out.chop(1);   // the line end of xmllint's output
    // An XML parser turns a literal CR LF into a single LF, so this matches only if the CR was
    // written as a character reference.
    EXPECT_EQ(QString::fromUtf8(out), kHostileName);
}

TEST(ReportWriters, HtmlHoldsNoUnescapedValueAndNoNetworkReference)
{
    for (int language = 0; language <= 6; ++language) {
        const ReportData d = filesRun(language);
        const QByteArray page = WriteHtmlPreview(d);
        ASSERT_FALSE(page.isEmpty());
        // Each sample must hold a character that HtmlEscaped changes; otherwise its raw and
        // escaped forms are equal and the two checks below contradict each other.
        for (const QString& raw : {kHostilePerson, QStringLiteral("host<1>&\"q\""),
                                   QStringLiteral("Acme <GmbH>"), QStringLiteral("R&D, \"Labs\"")}) {
            EXPECT_FALSE(page.contains(raw.toUtf8())) << raw.toStdString();
            EXPECT_TRUE(page.contains(HtmlEscaped(raw).toUtf8())) << raw.toStdString();
        }
        EXPECT_FALSE(page.contains("<Sons>"));
        EXPECT_FALSE(page.contains("<GmbH>"));
        EXPECT_FALSE(page.contains("src=\"http"));
        EXPECT_FALSE(page.contains("evil.example")) << "an address as a logo setting is not referenced";
        EXPECT_FALSE(page.contains("url("));
        // The local logo does appear, as a file URL: the space becomes %20, "<" becomes %3C and
        // ">" becomes %3E.
        EXPECT_TRUE(page.contains("src=\"file:///opt/logo%20%3Ctop%3E.png\""));
    }
    // The languages run from 0 to 6. One past either end gives empty output instead of falling
    // back to another language.
    EXPECT_TRUE(WriteHtmlPreview(filesRun(7)).isEmpty());
    EXPECT_TRUE(WriteXmlReport(filesRun(-1)).isEmpty());
}

TEST(ReportNames, DatesAndFileNames)
{
    // The day has two digits, the clock has 24 hours, and two spaces stand between date and time.
    EXPECT_EQ(FormatReportDateTime(QDateTime(QDate(2025, 1, 1), QTime(0, 5, 0))),
              u"January 01, 2025  00:05:00");
    EXPECT_EQ(FormatReportDateTime(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 30))),
              u"March 07, 2024  09:05:30");
    struct Case { const char* id; const char* type; const char* ext; const char* name; };
    // A name is the id, a suffix chosen by the type, and the extension; type "5" has no suffix.
    // Slashes in the id become underscores while dots stay, so "../../etc/x" gives ".._.._etc_x",
    // but an id that is just ".." becomes "__".
    const Case cases[] = {
        {"1024", "2", "pdf", "1024_Erase_File_And_Folder.pdf"},
        {"1024", "0", "csv", "1024_Erase_Traces.csv"},
        {"1024", "1", "xml", "1024_Erase_Free_Space.xml"},
        {"1024", "3", "xml", "1024_Erase_Volume.xml"},
        {"1024", "5", "xml", "1024.xml"},
        {"../../etc/x", "2", "csv", ".._.._etc_x_Erase_File_And_Folder.csv"},
        {"..", "5", "csv", "__.csv"},
    };
    for (const Case& c : cases) {
        ReportData d;
        // The id is taken from the process rows; reportId is left empty here.
        d.process = processRows({{"ProcessID", QString::fromLatin1(c.id)},
                                 {"Process Type", QString::fromLatin1(c.type)}});
        EXPECT_EQ(ReportFileName(d, QString::fromLatin1(c.ext)), QString::fromLatin1(c.name));
    }
    // With no process rows, just the dot and the extension remain.
    EXPECT_EQ(ReportFileName(ReportData(), QStringLiteral("csv")), u".csv");
}

// Every run the cloud has not confirmed can be uploaded from the list, whatever its id: a run
// kept under a local id, and a run that took a cloud id but whose detail document was refused.
TEST(ReportUpload, EveryUnconfirmedRunIsOffered)
{
    EXPECT_TRUE(CloudUpload::IsOfferedForUpload(QStringLiteral("0")));
    EXPECT_FALSE(CloudUpload::IsOfferedForUpload(QStringLiteral("1")));
    // A null status is not treated as unconfirmed.
    EXPECT_FALSE(CloudUpload::IsOfferedForUpload(QString()));
}

TEST(ReportFiles, AReportReplacesOnlyItsOwnEarlierReportWithoutAsking)
{
    QTemporaryDir dir;
    const ReportData d = filesRun(0);
    const QString path = dir.filePath(QStringLiteral("1024_Erase_File_And_Folder.csv"));
    // Runs on through the whole test and is never reset, so the expected counts below are totals.
    int asked = 0;
    auto decline = [&](const QString&) { ++asked; return false; };
    auto accept = [&](const QString&) { ++asked; return true; };

    // A file of the user's with the report's name: kept unless they agree.
    writeTemp(dir, QFileInfo(path).fileName(), "my own notes");
    // Declining leaves the file untouched and the result not ok.
    ReportSaveResult r = SaveReportFile(dir.path(), d, ReportFormat::Csv, WriteCsvReport(d), decline);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(asked, 1);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("my own notes"));
    }
    r = SaveReportFile(dir.path(), d, ReportFormat::Csv, WriteCsvReport(d), accept);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(asked, 2);

    // The earlier report of the same run: replaced without a question.
    r = SaveReportFile(dir.path(), d, ReportFormat::Csv, WriteCsvReport(d), decline);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(asked, 2);

    // A link with the report's name is never followed or replaced.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    // The target holds the run's id as text, and even so must stay as it is.
    writeTemp(dir, QStringLiteral("victim"), "1024 keep");
    const QString xmlPath = dir.filePath(QStringLiteral("1024_Erase_File_And_Folder.xml"));
    ASSERT_TRUE(QFile::link(victim, xmlPath));
    // The accepting callback is passed so that the refusal can only come from the link, not from
    // the user's answer.
    r = SaveReportFile(dir.path(), d, ReportFormat::Xml, WriteXmlReport(d), accept);
    EXPECT_FALSE(r.ok);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("1024 keep"));
}

TEST(ReportFiles, ThePreviewIsPrivateToTheUser)
{
    testsupport::ScratchHome home;
    QString error;
    const QString path = WritePreviewFile(WriteHtmlPreview(filesRun(0)), &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    // The added slash keeps a sibling folder whose name merely starts the same from matching.
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/')) << path.toStdString();
    // The six group and other bits; masking with them must leave nothing.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions file = QFileInfo(path).permissions();
    EXPECT_EQ(file & others, QFileDevice::Permissions());
    EXPECT_TRUE(file.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The folder that holds the preview is closed to group and others as well, so they cannot list
    // it or reach the file through it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & others, QFileDevice::Permissions());
}

} // namespace
