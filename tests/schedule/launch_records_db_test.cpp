// The real program started by a file-manager action against a real record store: the run of the
// listed files and folder leaves its process row and one file row per erased file.
#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/ErasureDatabase.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace launchtest;
namespace reg = platform::registry;

namespace {

// Runs the built program as a child process with the argument "2" against a live database, then
// reads back the rows it left. Each test seeds settings that name a database of its own, writes
// the list file and notes the CloudDummyId counter, because the process ID is "Local" plus the
// value held before the run. After the child has ended, the test opens its own ErasureDatabase
// connection, looks the rows up by that ID and drops the database. The counter must therefore be
// read after seeding and before the start.
const QByteArray kMarker("DB-RUN-MARKER-51c2e8-");

TEST(UnattendedRecords, ListFileRunLeavesProcessAndFileRows)
{
    // Asked before the scratch home and the seeding, so a skipped test has written no settings and
    // made no database.
    const testsupport::TestDb db = testsupport::testDb();
    if (!db.available())
        GTEST_SKIP() << "no test database (VANTRELL_TEST_DB_HOST unset)";
    testsupport::ScratchHome home;
    // The process ID in the name keeps test processes that run side by side on one server out of
    // each other's rows.
    const QString dbName = QStringLiteral("vt_unattended_%1").arg(QCoreApplication::applicationPid());
    seedConfiguredUser(dbName, db.host, db.port, db.user, db.password);

    const QString work = home.path() + QStringLiteral("/work");
    const QString a = work + QStringLiteral("/first.txt");
    const QString b = work + QStringLiteral("/second.txt");
    const QString folder = work + QStringLiteral("/folder");
    const QString inner = folder + QStringLiteral("/inner.bin");
    writeMarkedFile(a, kMarker, 12345);
    // One byte is just the first letter of the marker, so the marker scan below cannot find this
    // file; its erasure is shown by the exists check alone.
    writeMarkedFile(b, kMarker, 1);
    writeMarkedFile(inner, kMarker, 40000);
    // Three entries and also three files, as the folder holds a single one. A total of 3 would fit
    // either way of counting; the row for inner.bin is what shows that folder contents are
    // recorded file by file.
    ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {a, b, folder}));

    const auto before = reg::queryValue(reg::Root::CurrentUser,
                                        kErasureKey,
                                        QStringLiteral("CloudDummyId"));
    ASSERT_TRUE(before);
    // With a counter of 7 the rows are found under "Local7" and the counter must read 8
    // afterwards.
    const QString processId = QStringLiteral("Local%1").arg(before->toDword());
    reg::resetForTests();

    const Outcome o = runProgram({QStringLiteral("2")});
    // Start-up goes on without records when the store cannot be reached, so exit code 0 says
    // nothing about the rows; they are checked separately below.
    ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(filesHolding(home.path(), kMarker), QStringList());

    ErasureDatabase store;
    // Set before Connect, so an error the store reports while connecting or querying fails the
    // test with the server's own text.
    store.setNoticeHandler([](const ErasureDatabase::Notice& n) {
        ADD_FAILURE() << n.operation.toStdString() << ": " << n.serverError.toStdString();
    });
    store.setLogHandler([](const QString&) {});
    ASSERT_TRUE(store.Connect(db.host, db.user, db.password, int(db.port)));
    // The database already holds the child's rows here. The call has to keep them, since the
    // selects below read them.
    ASSERT_TRUE(store.CreateDatabase(dbName));

    // The reader gives one labelled row per column of each record; the last one of a record
    // holds all its values. One record: ten rows.
    const std::vector<ProcessInfoRow> rows = store.SelectProcessInfo(processId);
    // Stops the test on a wrong count, because back() on an empty vector is undefined.
    ASSERT_EQ(rows.size(), 10u) << processId.toStdString();
    const std::vector<ProcessInfoRow> process{rows.back()};
    EXPECT_EQ(process[0].TotalFiles.trimmed(), QStringLiteral("3"));
    EXPECT_EQ(process[0].SuccesfullErased.trimmed(), QStringLiteral("3"));
    EXPECT_EQ(process[0].FailedToErase.trimmed(), QStringLiteral("0"));
    EXPECT_EQ(process[0].Status, QStringLiteral("Completed"));
    EXPECT_EQ(process[0].EraserType.trimmed(), QStringLiteral("0"));   // launched from the file manager
    EXPECT_FALSE(process[0].ProcessEndTime.isEmpty());

    std::vector<FileDataRow> files = store.SelectFileData(processId);
    // Sorted here so that the checks do not depend on the order of the select. "first.txt" comes
    // before "folder/inner.bin" (i before o), and "second.txt" is last.
    std::sort(files.begin(), files.end(),
              [](const FileDataRow& x, const FileDataRow& y) { return x.FilePath < y.FilePath; });
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].FilePath, a);
    EXPECT_EQ(files[0].FileName, QStringLiteral("first.txt"));
    EXPECT_EQ(files[0].FileStatus, QStringLiteral("Completed"));
    EXPECT_EQ(files[1].FilePath, inner);   // a file of the listed folder has its own row
    EXPECT_EQ(files[1].FileStatus, QStringLiteral("Completed"));
    EXPECT_EQ(files[2].FilePath, b);
    EXPECT_EQ(files[2].FileStatus, QStringLiteral("Completed"));

    // The local process counter moved on, so the next run gets another ID.
    reg::resetForTests();
    const auto after = reg::queryValue(reg::Root::CurrentUser,
                                       kErasureKey,
                                       QStringLiteral("CloudDummyId"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->toDword(), before->toDword() + 1);
    // A database name is part of the statement and cannot be a bound value, so it goes in as a
    // quoted identifier.
    store.ExecuteQuery(QStringLiteral("DROP DATABASE ") + ErasureDatabase::quoteIdentifier(dbName));
    reg::resetForTests();
}

// A listed path that names nothing is a failed item: its row says "Failed", the process row
// counts it, and the start exits with "some items failed".
TEST(UnattendedRecords, MissingPathIsRecordedAsFailed)
{
    const testsupport::TestDb db = testsupport::testDb();
    if (!db.available())
        GTEST_SKIP() << "no test database (VANTRELL_TEST_DB_HOST unset)";
    testsupport::ScratchHome home;
    const QString dbName = QStringLiteral("vt_missing_%1").arg(QCoreApplication::applicationPid());
    seedConfiguredUser(dbName, db.host, db.port, db.user, db.password);

    const QString work = home.path() + QStringLiteral("/work");
    const QString present = work + QStringLiteral("/present.txt");
    const QString missing = work + QStringLiteral("/missing.txt");
    writeMarkedFile(present, kMarker, 3000);
    // The second path is named but never created, which makes it the failed item.
    ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {present, missing}));
    const auto before = reg::queryValue(reg::Root::CurrentUser,
                                        kErasureKey,
                                        QStringLiteral("CloudDummyId"));
    ASSERT_TRUE(before);
    const QString processId = QStringLiteral("Local%1").arg(before->toDword());
    reg::resetForTests();

    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, 1) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(present));

    ErasureDatabase store;
    // A missing file is an erase failure, not a store error, so a notice fails this test too.
    store.setNoticeHandler([](const ErasureDatabase::Notice& n) {
        ADD_FAILURE() << n.operation.toStdString() << ": " << n.serverError.toStdString();
    });
    store.setLogHandler([](const QString&) {});
    ASSERT_TRUE(store.Connect(db.host, db.user, db.password, int(db.port)));
    ASSERT_TRUE(store.CreateDatabase(dbName));
    const std::vector<ProcessInfoRow> rows = store.SelectProcessInfo(processId);
    ASSERT_FALSE(rows.empty()) << processId.toStdString();
    EXPECT_EQ(rows.back().TotalFiles.trimmed(), QStringLiteral("2"));
    EXPECT_EQ(rows.back().SuccesfullErased.trimmed(), QStringLiteral("1"));
    EXPECT_EQ(rows.back().FailedToErase.trimmed(), QStringLiteral("1"));
    std::vector<FileDataRow> files = store.SelectFileData(processId);
    // "missing.txt" sorts before "present.txt", so the failed row is files[0] although it was
    // listed second.
    std::sort(files.begin(), files.end(),
              [](const FileDataRow& x, const FileDataRow& y) { return x.FilePath < y.FilePath; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].FilePath, missing);
    EXPECT_EQ(files[0].FileStatus, QStringLiteral("Failed"));
    EXPECT_EQ(files[1].FilePath, present);
    EXPECT_EQ(files[1].FileStatus, QStringLiteral("Completed"));
    store.ExecuteQuery(QStringLiteral("DROP DATABASE ") + ErasureDatabase::quoteIdentifier(dbName));
    reg::resetForTests();
}

} // namespace
