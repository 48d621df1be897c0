// A report of a run of 1,000,000 files, read from the real MariaDB and written as CSV, XML and
// PDF, each in a child process of its own that measures its peak resident size (VmHWM) above
// the size it had, connected and idle, before the report began. Each is held to 64 MiB above
// that. The outside tools judge the files: Python's csv module counts the rows in every file
// cell, xmllint reads the XML as a stream and Python counts its file sections, qpdf checks the
// PDF and counts its pages, pdfsig finds its signature valid over the whole file and pdftotext
// finds the last row on the last page.

#include "records/ErasureDatabase.h"
#include "records/database_fixture.h"
#include "reports/CsvReport.h"
#include "reports/PdfReport.h"
#include "reports/ReportCertificate.h"
#include "reports/ReportData.h"
#include "reports/ReportFiles.h"
#include "reports/XmlReport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <gtest/gtest.h>

namespace {

constexpr long long kRows = 1000000;
constexpr long long kBoundKiB = 64 * 1024;

// A field of /proc/self/status in KiB.
long long statusKiB(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct ChildReport
{
    long long idleKiB = -1;
    long long peakKiB = -1;
    bool ok = false;
    QString error;
};

QString run(const QString& program, const QStringList& args, int* code)
{
    QByteArray out;
    *code = testsupport::runProgram(program, args, &out, 600000);
    return QString::fromUtf8(out);
}

class ReportMemory : public dbtest::StoreTest
{
protected:
    // A run "Local1" of rows file rows.
    void fill(long long rows)
    {
        ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("Local1"), rows, rows - rows / 97 - 1, rows / 97 + 1,
                                            QStringLiteral("December 17, 2026  10:11:12"),
                                            QStringLiteral("December 17, 2026  11:12:13"), 2, 1,
                                            QStringLiteral("Completed"), 0));
        // A million rows in one statement from the server's own sequence; every 97th failed,
        // and one name that needs quoting in a CSV cell and escaping in XML.
        ASSERT_TRUE(raw->exec(QStringLiteral(
            "INSERT INTO `VantrellFileData` (`FileName`, `FilePath`, `FileStatus`, `FileSize`, `ProcessID`) "
            "SELECT CONCAT('file-', seq, '.txt'), "
            "CONCAT('/home/u/documents/folder-', seq DIV 1000, '/file-', seq, '.txt'), "
            "IF(seq % 97 = 0, 'Failed', 'Completed'), seq * 37, 'Local1' FROM seq_1_to_%1").arg(rows - 1)))
            << raw->error().toStdString();
        ASSERT_TRUE(raw->exec(QStringLiteral(
            "INSERT INTO `VantrellFileData` (`FileName`, `FilePath`, `FileStatus`, `FileSize`, `ProcessID`) "
            "VALUES ('a,\"b\" <c> & d.txt', '/home/u/a,\"b\" <c> & d.txt', 'Failed', '5', 'Local1')")))
            << raw->error().toStdString();
        ASSERT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData`")), rows);
    }

    // Writes the report in format into folder in a child process; its connection is its own.
    ChildReport writeInChild(ReportFormat format, const QString& folder, const ReportSigningIdentity& identity)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            ErasureDatabase own;
            QString line;
            if (!own.Connect(m_db.host, m_db.user, m_db.password, int(m_db.port)) || !own.CreateDatabase(m_name)) {
                line = QStringLiteral("-1 -1 0 cannot connect");
            } else {
                const long long idle = statusKiB("VmRSS");
                // From here the peak counts anew.
                QFile clear(QStringLiteral("/proc/self/clear_refs"));
                if (clear.open(QIODevice::WriteOnly))
                    clear.write("5");
                clear.close();
                ReportOptions options;
                const ReportData data = LoadReportData(own, QStringLiteral("Local1"), options);
                ReportSaveResult saved;
                if (!data.readError.isEmpty()) {
                    saved.error = data.readError;
                } else {
                    const ReportSaveResult target = ReportSaveTarget(folder, data, format, nullptr);
                    saved = WriteReportFile(target.path, [&](QIODevice& out, QString* error) {
                        if (format == ReportFormat::Csv)
                            return WriteCsvReport(data, out, error);
                        if (format == ReportFormat::Xml)
                            return WriteXmlReport(data, out, error);
                        const PdfReportResult pdf = WritePdfReport(data, identity, out);
                        *error = pdf.error;
                        return pdf.isSigned && pdf.size > 0;
                    });
                }
                line = QStringLiteral("%1 %2 %3 %4").arg(idle).arg(statusKiB("VmHWM")).arg(saved.ok ? 1 : 0)
                           .arg(saved.error);
            }
            const QByteArray bytes = line.toUtf8();
            (void)!::write(fds[1], bytes.constData(), size_t(bytes.size()));
            ::_exit(0);
        }
        ::close(fds[1]);
        QByteArray reply;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            reply.append(buffer, qsizetype(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ChildReport r;
        const QList<QByteArray> parts = reply.split(' ');
        if (parts.size() >= 3) {
            r.idleKiB = parts[0].toLongLong();
            r.peakKiB = parts[1].toLongLong();
            r.ok = parts[2] == "1";
            r.error = QString::fromUtf8(reply.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
        }
        return r;
    }
};

TEST_F(ReportMemory, AMillionRowCsvXmlOrPdfReportStaysWithin64MiBAboveIdle)
{
    ASSERT_NO_FATAL_FAILURE(fill(kRows));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString password = NewCertificatePassword();
    QString error;
    const QString certificate = dir.filePath(QStringLiteral("memory.pfx"));
    ASSERT_TRUE(CreateReportCertificate(certificate, password, QStringLiteral("Vantrell memory signer"), &error))
        << error.toStdString();
    const ReportSigningIdentity identity = LoadReportSigningIdentity(certificate, password, &error);
    ASSERT_TRUE(identity.isValid()) << error.toStdString();

    const struct { ReportFormat format; const char* file; } cases[] = {
        {ReportFormat::Csv, "Local1_Erase_File_And_Folder.csv"},
        {ReportFormat::Xml, "Local1_Erase_File_And_Folder.xml"},
        {ReportFormat::Pdf, "Local1_Erase_File_And_Folder.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ChildReport r = writeInChild(c.format, dir.path(), identity);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        std::cout << c.file << ": idle " << r.idleKiB / 1024 << " MiB, peak " << r.peakKiB / 1024
                  << " MiB, " << (r.peakKiB - r.idleKiB) / 1024 << " MiB above idle, "
                  << QFileInfo(dir.filePath(QString::fromLatin1(c.file))).size() / (1024 * 1024) << " MiB file"
                  << std::endl;
        EXPECT_GT(r.idleKiB, 0);
        EXPECT_LE(r.peakKiB - r.idleKiB, kBoundKiB);
    }

    int rc = -1;
    // The CSV: two rows; every file cell holds the million rows.
    const QString csvCount = run(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys\ncsv.field_size_limit(1<<30)\n"
                        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8'),strict=True))\n"
                        "h=rows[0]\nv=rows[1]\nprint(len(rows),len(h)==len(v),"
                        "*[v[h.index(k)].count('/ ') for k in ('File Name','File Path','File Size','File Status')],"
                        "'/ a,\"b\" <c> & d.txt' in v[h.index('File Name')])"),
         dir.filePath(QStringLiteral("Local1_Erase_File_And_Folder.csv"))}, &rc);
    EXPECT_EQ(rc, 0) << csvCount.toStdString();
    EXPECT_EQ(csvCount.trimmed(), QStringLiteral("2 True 1000000 1000000 1000000 1000000 True"));

    // The XML: well-formed read as a stream, and one section per row.
    const QString xml = dir.filePath(QStringLiteral("Local1_Erase_File_And_Folder.xml"));
    const QString lint = run(QStringLiteral("xmllint"), {QStringLiteral("--stream"), QStringLiteral("--noout"), xml}, &rc);
    EXPECT_EQ(rc, 0) << lint.left(2000).toStdString();
    const QString xmlCount = run(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys,xml.etree.ElementTree as E\nn=0\n"
                        "for ev,el in E.iterparse(sys.argv[1]):\n"
                        "  if el.get('name','').startswith('File') and el.get('name')[4:].isdigit(): n+=1; el.clear()\n"
                        "print(n)"),
         xml}, &rc);
    EXPECT_EQ(rc, 0) << xmlCount.toStdString();
    EXPECT_EQ(xmlCount.trimmed(), QStringLiteral("1000000"));

    // The PDF: sound, and as many pages as a million rows need.
    const QString pdf = dir.filePath(QStringLiteral("Local1_Erase_File_And_Folder.pdf"));
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &rc);
    EXPECT_EQ(rc, 0) << check.right(2000).toStdString();
    const QString pages = run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), pdf}, &rc);
    const int pageCount = pages.trimmed().toInt();
    EXPECT_GT(pageCount, int(kRows / 50)) << pages.toStdString();
    const QString sig = run(QStringLiteral("pdfsig"), {pdf}, &rc);
    EXPECT_TRUE(sig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << sig.toStdString();
    EXPECT_TRUE(sig.contains(QStringLiteral("Total document signed"))) << sig.toStdString();
    const QString last = run(QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), QString::number(pageCount), QStringLiteral("-l"), QString::number(pageCount), pdf,
         QStringLiteral("-")}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(last.contains(QStringLiteral("/home/u/a,\"b\" <c> & d.txt"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Page %1").arg(pageCount))) << last.toStdString();
}

// A page that cannot be read half-way fails the whole report with its reason and leaves no file.
TEST_F(ReportMemory, APageThatCannotBeReadMidWayLeavesNoFile)
{
    ASSERT_NO_FATAL_FAILURE(fill(20000));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ReportData data = LoadReportData(store, QStringLiteral("Local1"), ReportOptions());
    ASSERT_TRUE(data.readError.isEmpty());
    // After 5,000 rows the table is gone: the next page fails.
    bool gone = false;
    data.rowsRead = [this, &gone](long long rows) {
        if (rows >= 5000 && !gone)
            gone = raw->exec(QStringLiteral("RENAME TABLE `VantrellFileData` TO `VantrellFileDataGone`"));
    };
    for (ReportFormat format : {ReportFormat::Csv, ReportFormat::Xml, ReportFormat::Pdf}) {
        SCOPED_TRACE(int(format));
        gone = false;
        const ReportSaveResult target = ReportSaveTarget(dir.path(), data, format, nullptr);
        ASSERT_TRUE(target.ok);
        const ReportSaveResult saved = WriteReportFile(target.path, [&](QIODevice& out, QString* error) {
            if (format == ReportFormat::Csv)
                return WriteCsvReport(data, out, error);
            if (format == ReportFormat::Xml)
                return WriteXmlReport(data, out, error);
            const PdfReportResult pdf = WritePdfReport(data, ReportSigningIdentity(), out);
            *error = pdf.error;
            return pdf.size > 0;
        });
        EXPECT_TRUE(gone);
        EXPECT_FALSE(saved.ok);
        EXPECT_TRUE(saved.error.contains(QStringLiteral("VantrellFileData"))) << saved.error.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
        raw->exec(QStringLiteral("RENAME TABLE `VantrellFileDataGone` TO `VantrellFileData`"));
    }
}

} // namespace
