// Files whose names are not UTF-8 erased by a real run, recorded in the real MariaDB and read back
// as CSV and XML reports: each such name is kept as its bytes with every byte that is not UTF-8
// written "\xNN" (lower-case hex), never as U+FFFD, and every ordinary name, one holding a
// backslash too, is stored and reported exactly as before.

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "platform/ByteNames.h"
#include "records/CloudDocuments.h"
#include "records/DatabaseRunRecorder.h"
#include "records/ErasureDatabase.h"
#include "records/database_fixture.h"
#include "reports/CsvReport.h"
#include "reports/ReportData.h"
#include "reports/XmlReport.h"
#include "support/ControlledRun.h"
#include "support/RunWorker.h"
#include "support/TestSupport.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

struct NameCase
{
    QByteArray bytes;    // the name on disk
    QString recorded;    // what the records and reports hold
};

const NameCase kNames[] = {
    {QByteArray("bad\xff\xfe.bin"), QStringLiteral("bad\\xff\\xfe.bin")},
    {QByteArray("mix\\\x80 end"), QStringLiteral("mix\\\\\\x80 end")},
    {QByteArray("caf\xc3\xa9\\plain.txt"), QStringLiteral("caf\u00e9\\plain.txt")},
    {QByteArray("a\\xff.txt"), QStringLiteral("a\\xff.txt")},
};

class ByteNameReport : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        dbtest::StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        theApp().m_ignoreList.clear();
        settings.nMode = EraseMode::FilesFolders;
        settings.nLanguage = 0;
        settings.bUnattended = true;
        storePtr = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
    }

    testsupport::ScratchHome home;
    ErasureWorker::Settings settings;
    std::shared_ptr<ErasureDatabase> storePtr;
};

TEST_F(ByteNameReport, NamesThatAreNotUtf8AreRecordedAndReportedAsEscapes)
{
    const QByteArray folder = QFile::encodeName(home.path()) + "/names";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    QList<ErasureWorker::Job> jobs;
    for (const NameCase& c : kNames) {
        const QByteArray path = folder + '/' + c.bytes;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, "secret!", 7), 7);
        ::close(fd);
        ErasureWorker::Job j;
        j.nKind = EraseKindFile;
        j.strPath = platform::names::fromBytes(path);
        j.nSize = 7;
        jobs << j;
    }
    DatabaseRunRecorder recorder(storePtr, DatabaseRunRecorder::CloudAccount{});
    testsupport::ControlledRun run;
    run.start(jobs, settings, recorder);
    ErasureWorker& worker = run.worker();
    for (const auto& n : notices.shown())
        ADD_FAILURE() << "store refused a row: " << n.serverError.toStdString();
    const QString id = worker.processId();
    ASSERT_FALSE(id.isEmpty());
    for (const NameCase& c : kNames) {
        const QByteArray path = folder + '/' + c.bytes;
        struct stat st;
        EXPECT_NE(::lstat(path.constData(), &st), 0) << "left behind: " << path.constData();
    }

    // The rows as the server holds them, read as UTF-8 by a connection of the test's own.
    const QString storedFolder = platform::names::toRecordText(platform::names::fromBytes(folder));
    const dbtest::Rows rows = raw->query(
        QStringLiteral("SELECT `FileName`, `FilePath`, `FileStatus` FROM `VantrellFileData` "
                       "WHERE `ProcessID` = ")
        + raw->literal(id));
    ASSERT_EQ(rows.size(), std::size(kNames));
    for (const NameCase& c : kNames) {
        bool found = false;
        for (const auto& row : rows)
            if (row[0].value_or(QString()) == c.recorded) {
                found = true;
                EXPECT_EQ(row[1].value_or(QString()), storedFolder + QLatin1Char('/') + c.recorded);
                EXPECT_EQ(row[2].value_or(QString()), QStringLiteral("Completed"));
            }
        EXPECT_TRUE(found) << "no row named " << c.recorded.toStdString();
    }
    // A stored escape goes back to the very bytes of the name.
    bool ok = false;
    EXPECT_EQ(platform::names::toBytes(platform::names::fromStoredText(kNames[0].recorded, &ok)),
              kNames[0].bytes);
    EXPECT_TRUE(ok);

    // The reports made from the store.
    ReportOptions options;
    options.language = 0;
    const ReportData data = LoadReportData(store, id, options);
    ASSERT_TRUE(data.readError.isEmpty()) << data.readError.toStdString();
    const QString csv = QString::fromUtf8(WriteCsvReport(data));
    const QString xml = QString::fromUtf8(WriteXmlReport(data));
    EXPECT_FALSE(csv.contains(QChar(0xFFFD)));
    EXPECT_FALSE(xml.contains(QChar(0xFFFD)));
    for (const NameCase& c : kNames) {
        EXPECT_TRUE(csv.contains(c.recorded)) << c.recorded.toStdString();
        EXPECT_TRUE(xml.contains(c.recorded)) << c.recorded.toStdString();
    }

    // The cloud's document of a file carries the same text.
    const Json::Value doc = CloudDocuments::FileDataToJson(
        platform::names::fromBytes(kNames[0].bytes), platform::names::fromBytes(folder + '/' + kNames[0].bytes),
        QStringLiteral("1"), QString(), QString(), 7, QString(), 1);
    EXPECT_EQ(QString::fromStdString(doc["FileName"].asString()), kNames[0].recorded);
    EXPECT_EQ(QString::fromStdString(doc["FilePath"].asString()),
              storedFolder + QLatin1Char('/') + kNames[0].recorded);
    const Json::Value plain = CloudDocuments::FileDataToJson(
        QStringLiteral("a\\b.txt"), QStringLiteral("/x/a\\b.txt"), QStringLiteral("1"), QString(),
        QString(), 7, QString(), 1);
    EXPECT_EQ(plain["FileName"].asString(), "a\\b.txt");
    EXPECT_EQ(plain["FilePath"].asString(), "/x/a\\b.txt");
}

} // namespace
