// The store creates its database and seven tables on a real server, leaves existing ones alone,
// survives a table the server refuses, and connects only as the host allows.
#include "database_fixture.h"

#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/AppServices.h"
#include "ui/SubsystemStartup.h"

#include <QFile>

using dbtest::RawConnection;
using dbtest::StoreTest;

namespace {

// Returns the stored CREATE TABLE text for one table, trimmed because the server's own text has no
// trailing newline to match the one a file may end with.
QString fixture(const QString& table)
{
    QFile f(QStringLiteral(VANTRELL_FIXTURES_DIR "/records/") + table + QStringLiteral(".sql"));
    // A missing file yields a message instead of stopping the test, so the comparison in the
    // caller fails and prints the path it looked for.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("missing fixture ") + f.fileName();
    return QString::fromUtf8(f.readAll()).trimmed();
}

const QStringList kTables = {"ProcessInfo",         "VantrellUserData",    "UserInfoData",
                             "VantrellFileData",    "VantrellDeletedData", "VantrellEraseVolume",
                             "CustomFields"};

} // namespace

// FilePath is told to the server as TEXT(65535): the server picks the smallest text type that
// holds 65535 characters of its character set, MEDIUMTEXT under utf8mb4.
TEST_F(StoreTest, CreatesTheSevenTablesExactlyAsPersisted)
{
    for (const QString& table : kTables) {
        SCOPED_TRACE(table.toStdString());
        // SHOW CREATE TABLE answers with one row: column 0 is the table name and column 1 the
        // statement, which is why rows[0][1] is compared below.
        const dbtest::Rows rows = raw->query(QStringLiteral("SHOW CREATE TABLE `%1`").arg(table));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][1].value_or(QString()).toStdString(), fixture(table).toStdString());
    }
    // The loop would not notice an extra table, so the whole schema is counted as well.
    EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                        "WHERE TABLE_SCHEMA = DATABASE()")),
              kTables.size());
}

TEST_F(StoreTest, SecondCreationLeavesDatabaseAndRowsUntouched)
{
    // The run comes first because VantrellFileData has a foreign key to ProcessInfo, and a file
    // row without its run would be refused.
    startRun(QStringLiteral("Local1"));
    ASSERT_TRUE(store.InsertFileData(QStringLiteral("Local1"), "a.txt", "/tmp/a.txt", "Completed",
                                     "s", "e", 10, QString()));
    // The extra column is a marker. If the second creation dropped and rebuilt the table, the
    // column would vanish and the count below would be 2 instead of 3.
    ASSERT_TRUE(raw->exec(QStringLiteral("ALTER TABLE `CustomFields` ADD COLUMN `Extra` INT")));

    EXPECT_TRUE(store.CreateDatabase(m_name));

    EXPECT_TRUE(notices.shown().empty());
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellFileData`"), 1);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                         "DATABASE() AND TABLE_NAME = 'CustomFields'"),
              3);
}

TEST_F(StoreTest, OddDatabaseNamesCreateAndSelectExactlyThatDatabase)
{
    RawConnection admin(m_db);
    // All four names end in this same eight-character piece, which lets the last count find them,
    // and anything cut out of them that still carries it, on a shared server.
    const QString suffix = dbtest::randomDatabaseName("x").mid(5, 8);
    const QStringList names = {
        QStringLiteral("vt back`quote ") + suffix,
        QStringLiteral("vt semi; DROP DATABASE mysql; ") + suffix,
        QStringLiteral("vt quote' \"dq\" ") + suffix,
        QStringLiteral("vt 日本語 ") + suffix,
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Queued before the creation, because a failed ASSERT_TRUE leaves the test at once and the
        // name would otherwise never be recorded.
        m_dropLater << name;
        ASSERT_TRUE(store.CreateDatabase(name)) << store.GetErrorText().toStdString();
        // Here the name is a value to compare with, so it is written as a string literal. As part
        // of a table path, further down, it has to be quoted as an identifier instead.
        EXPECT_EQ(admin.count(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA "
                                             "WHERE SCHEMA_NAME = ")
                              + admin.literal(name)),
                  1);
        EXPECT_EQ(admin.count(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                             "WHERE TABLE_SCHEMA = ")
                              + admin.literal(name)),
                  7);
        // The store now writes into that database.
        startRun(QStringLiteral("Local-") + suffix);
        // Each database starts with an empty ProcessInfo, so a count of 1 shows that the run went
        // to the newest database and not to the one selected in the previous round.
        EXPECT_EQ(admin.count(QStringLiteral("SELECT COUNT(*) FROM ")
                              + ErasureDatabase::quoteIdentifier(name) + ".`ProcessInfo`"),
                  1);
    }
    // No other database came out of a mis-quoted name. Other tests create databases at the
    // same time, so count only the names that carry this test's suffix.
    EXPECT_EQ(admin.count(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA "
                                         "WHERE LOCATE(")
                          + admin.literal(suffix) + ", SCHEMA_NAME) > 0"),
              names.size());
    // The second name contains the text of a DROP statement, and this shows that it was not run.
    EXPECT_EQ(admin.count("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'mysql'"), 1);
    EXPECT_TRUE(notices.shown().empty());
}

TEST_F(StoreTest, InvalidDatabaseNameIsRefusedBeforeTheServerSeesIt)
{
    RawConnection admin(m_db);
    // The cases are an empty name, a trailing space, 65 characters where the server allows 64, an
    // embedded zero and a character outside the Basic Multilingual Plane. The explicit length 8
    // keeps the bytes after the zero, which would otherwise end the string at "nul".
    for (const QString& name : {QString(), QStringLiteral("trailing "), QString(65, QLatin1Char('a')),
                                QString::fromUtf8("nul\0byte", 8), QStringLiteral("emoji😀")}) {
        EXPECT_FALSE(store.CreateDatabase(name)) << name.toStdString();
        EXPECT_NE(store.lastQueryResult(), 0);
        EXPECT_FALSE(store.GetErrorText().isEmpty());
    }
    // None of them reached the server as a database (other tests create databases at the same
    // time, so look for these names rather than counting all).
    for (const QString& name : {QStringLiteral("trailing "), QStringLiteral("trailing"),
                                QString(65, QLatin1Char('a')), QString(64, QLatin1Char('a')),
                                QStringLiteral("emoji"), QStringLiteral("nul")}) {
        // The list also holds shortened forms, such as 64 letters for the 65 or "nul" for the name
        // cut at its zero, so a name that was truncated and then created would be found too.
        EXPECT_EQ(admin.count(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA "
                                             "WHERE SCHEMA_NAME = ")
                              + admin.literal(name)),
                  0)
            << name.toStdString();
    }
    // The database selected before is still the one in use.
    startRun(QStringLiteral("Local7"));
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo`"), 1);
}

TEST_F(StoreTest, RefusedTableIsReportedAndTheOthersAreStillCreated)
{
    // A ProcessInfo from somewhere else whose key the foreign keys cannot refer to.
    const QString name = dbtest::randomDatabaseName("broken");
    m_dropLater << name;
    RawConnection admin(m_db);
    ASSERT_TRUE(admin.exec("CREATE DATABASE " + ErasureDatabase::quoteIdentifier(name)));
    // Creation leaves an existing table alone, so this one stays in place with its single column,
    // and the three tables that refer to ProcessInfo cannot be created.
    ASSERT_TRUE(admin.exec("CREATE TABLE " + ErasureDatabase::quoteIdentifier(name)
                           + ".`ProcessInfo` (`Other` INT)"));
    notices.clear();

    // True here does not mean that all the tables exist: refused tables are reported through
    // notices only.
    EXPECT_TRUE(store.CreateDatabase(name));

    const auto shown = notices.shown();
    // This must be an ASSERT, since the loop uses the same index into refused, which has three
    // entries.
    ASSERT_EQ(shown.size(), 3u);
    const QStringList refused = {"VantrellFileData", "VantrellDeletedData", "VantrellEraseVolume"};
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].box, ErasureDatabase::Notice::Box::StandardWarning);
        EXPECT_TRUE(shown[i].text.startsWith(refused[int(i)] + " Table Not Created, "))
            << shown[i].text.toStdString();
        // Without this check, an empty server text would still satisfy the comparison on the next
        // line.
        EXPECT_FALSE(shown[i].serverError.isEmpty());
        EXPECT_EQ(shown[i].text, refused[int(i)] + " Table Not Created, " + shown[i].serverError);
    }
    // Seven tables less the three refused leaves four, one of them the ProcessInfo made by hand
    // above.
    EXPECT_EQ(admin.count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                          + admin.literal(name)),
              4);
}

TEST(DatabaseConnection, UnreachableServerFailsAndEveryStatementFailsWithTheClientText)
{
    // Nothing listens on port 1 of the loopback address.
    dbtest::NoticeLog notices;
    // Declared after notices, the store is destroyed first, so the log it is attached to outlives
    // it.
    ErasureDatabase store;
    notices.attach(store);
    EXPECT_FALSE(store.Connect(QStringLiteral("127.0.0.1"), "nobody", "none", 1));
    EXPECT_FALSE(store.isConnected());
    EXPECT_FALSE(store.GetErrorText().isEmpty());
    // A failed connection raises no notice; the caller learns of it from the return value and
    // GetErrorText.
    EXPECT_TRUE(notices.shown().empty());

    EXPECT_FALSE(store.CreateDatabase(QStringLiteral("vt_never")));
    EXPECT_FALSE(store.InsertFileData("Local1", "a", "/a", "Completed", "s", "e", 1, {}));
    EXPECT_FALSE(store.GetErrorText().isEmpty());
    // A failed select gives an empty result, just as a run without files would, so emptiness alone
    // does not prove that there are no rows.
    EXPECT_TRUE(store.SelectFileData(QStringLiteral("Local1")).empty());
    EXPECT_EQ(notices.shown().size(), 2u);
}

TEST(DatabaseConnection, ReconnectsWithNewSettingsOnTheSameStore)
{
    const testsupport::TestDb db = testsupport::testDb();
    if (!db.available())
        GTEST_SKIP() << "no test database: run through scripts/test (VANTRELL_TEST_DB_HOST unset)";
    ErasureDatabase store;
    // The failed login comes first to show that it does not spoil the store for the next attempt.
    // The third call then connects a store that is already connected.
    EXPECT_FALSE(store.Connect(db.host, db.user, db.password + "wrong", int(db.port)));
    EXPECT_TRUE(store.Connect(db.host, db.user, db.password, int(db.port)))
        << store.GetErrorText().toStdString();
    EXPECT_TRUE(store.Connect(db.host, db.user, db.password, int(db.port)))
        << store.GetErrorText().toStdString();
    // ExecuteQuery reports success as 0, unlike the calls above, which return true.
    EXPECT_EQ(store.ExecuteQuery(QStringLiteral("SELECT 1")), 0);
}

TEST(DatabaseConnection, RequiredTlsRefusesAServerWithoutIt)
{
    const testsupport::TestDb db = testsupport::testDb();
    if (!db.available())
        GTEST_SKIP() << "no test database: run through scripts/test (VANTRELL_TEST_DB_HOST unset)";
    RawConnection admin(db);
    ASSERT_TRUE(admin.ok());
    // If no value comes back, the empty string counts as a server without TLS and the test goes
    // on.
    const QString haveSsl = admin.value("SELECT @@have_ssl").value_or(QString());
    if (haveSsl == QLatin1String("YES"))
        GTEST_SKIP() << "the test server offers TLS; this test needs one without it";

    ErasureDatabase store;
    store.setTlsPolicy(ErasureDatabase::TlsPolicy::Required);
    // The same host, user and password are accepted further down, so the refusal here is due to
    // the policy alone.
    EXPECT_FALSE(store.Connect(db.host, db.user, db.password, int(db.port)));
    EXPECT_FALSE(store.GetErrorText().isEmpty());
    // The same server is accepted in the clear when it is this machine.
    store.setTlsPolicy(ErasureDatabase::TlsPolicy::Automatic);
    EXPECT_TRUE(store.Connect(db.host, db.user, db.password, int(db.port)))
        << store.GetErrorText().toStdString();
}

TEST(DatabaseStartup, StartUpConnectsTheApplicationsStoreAndCreatesItsDatabase)
{
    const testsupport::TestDb db = testsupport::testDb();
    if (!db.available())
        GTEST_SKIP() << "no test database: run through scripts/test (VANTRELL_TEST_DB_HOST unset)";
    testsupport::ScratchHome home;
    StartupServices services;
    InstallRecordStoreStartupServices(services);
    ASSERT_TRUE(services.connectDatabase && services.createDatabase);
    CVantrellFileEraserApp& app = theApp();
    // Emptying the slot first means that the store found after the next call must have been put
    // there by connectDatabase, even though that connection fails.
    appServices().db.reset();

    EXPECT_FALSE(services.connectDatabase(app, db.host, db.user, db.password + "x", db.port));
    ASSERT_TRUE(appServices().db);
    // Holding this pointer keeps the first store alive, so a replacement could not reuse its
    // address and pass for the same object.
    const std::shared_ptr<ErasureDatabase> first = appServices().db;
    ASSERT_TRUE(services.connectDatabase(app, db.host, db.user, db.password, db.port));
    EXPECT_EQ(appServices().db, first);
    const QString name = dbtest::randomDatabaseName("startup");
    EXPECT_TRUE(services.createDatabase(app, name));

    RawConnection admin(db);
    EXPECT_EQ(admin.count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                          + admin.literal(name)),
              7);
    // This test has no fixture to drop the database later, so it does so itself. The checks after
    // the creation are EXPECTs, which let a failing run still reach this line.
    admin.exec("DROP DATABASE IF EXISTS " + ErasureDatabase::quoteIdentifier(name));
    // The slot is shared by the whole process, so it is emptied to keep this store from reaching
    // later tests.
    appServices().db.reset();
}
