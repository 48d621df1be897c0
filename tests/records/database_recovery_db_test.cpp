// The record store against a server that misbehaves: a latin1 database from an older version, a
// server that freezes (SIGSTOP), one that goes away and comes back, and a run that never ended.
// The frozen and stopped servers are private ones of the test (scripts/db-server), so the shared
// test server is never disturbed.

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "platform/Registry.h"
#include "records/DatabaseRunRecorder.h"
#include "records/PrivateDatabaseServer.h"
#include "database_fixture.h"
#include "ui/AppServices.h"
#include "ui/SubsystemStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <future>
#include <iostream>
#include <gtest/gtest.h>

// Drives a real ErasureDatabase through bad server states, then looks at the tables over a
// separate raw connection, so the store does not judge its own work. The charset tests make a
// random database each on the shared server. The misbehaving-server tests share one private
// server, so each must leave it running for the next. The journal file links a failed store to its
// successor: what one ErasureDatabase could not send, a second one with the same journal path
// replays. This function stands outside the unnamed namespace because Q_INIT_RESOURCE has to be
// used in the global one.
static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using dbtest::RawConnection;
namespace reg = platform::registry;

// These characters have no place in latin1, so the name can be stored only if the column and the
// connection both use a Unicode character set.
const QString kJapaneseName = QStringLiteral("\u79d8\u5bc6\u306e\u8a08\u753b.txt");

// ---- a database left by an older version: latin1 tables ------------------------------------

class CharsetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = testsupport::testDb();
        // The skip leaves SetUp at once, so the name stays empty. TearDown still runs after a
        // skip, which is why it asks for the server again before it drops anything.
        if (!m_db.available())
            GTEST_SKIP() << "no test database: run through scripts/test";
        m_name = dbtest::randomDatabaseName("latin");
        notices.attach(store);
    }
    void TearDown() override
    {
        if (!m_db.available())
            return;
        RawConnection admin(m_db);
        // IF EXISTS covers a test that failed before it created its database.
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + ErasureDatabase::quoteIdentifier(m_name));
    }
    testsupport::TestDb m_db;
    QString m_name;
    // Declared before the store, so it is destroyed after it and outlives the object it is
    // attached to.
    dbtest::NoticeLog notices;
    ErasureDatabase store;
};

TEST_F(CharsetTest, NewDatabaseIsUtf8mb4WhateverTheServerDefault)
{
    ASSERT_TRUE(store.Connect(m_db.host, m_db.user, m_db.password, int(m_db.port)));
    ASSERT_TRUE(store.CreateDatabase(m_name)) << store.GetErrorText().toStdString();
    RawConnection raw(m_db, m_name);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA "
                                       "WHERE SCHEMA_NAME = ") + raw.literal(m_name)),
              QStringLiteral("utf8mb4"));
    // Numeric columns have no character set and show NULL here. A count of 0 therefore means that
    // no text column was left in another character set.
    EXPECT_EQ(raw.count(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ")
                        + raw.literal(m_name)
                        + QStringLiteral(" AND CHARACTER_SET_NAME IS NOT NULL AND CHARACTER_SET_NAME <> 'utf8mb4'")),
              0);
    // The run's row has to come first, because a file row that names an unknown run is refused by
    // the foreign key.
    ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("Local1"), 0, 0, 0, QStringLiteral("December 17, 2026  10:00:00"),
                                        QString(), 2, 1, QString(), 1));
    ASSERT_TRUE(store.InsertFileData(QStringLiteral("Local1"), kJapaneseName, QStringLiteral("/home/a/") + kJapaneseName,
                                     QStringLiteral("Completed"), QString(), QString(), 5, QString()))
        << store.GetErrorText().toStdString();
    // Read over the raw connection, so an error that the store's writer and reader both made could
    // not cancel itself out.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT FileName FROM VantrellFileData")), kJapaneseName);
}

TEST_F(CharsetTest, Latin1TablesOfAnOlderDatabaseAreConvertedAndLogged)
{
    {
        // What an older version left on a latin1 server: latin1 database, tables and a run.
        RawConnection admin(m_db);
        // Character set and collation are named outright, so the test starts from latin1 whatever
        // the server's default is.
        ASSERT_TRUE(admin.exec(QStringLiteral("CREATE DATABASE ") + ErasureDatabase::quoteIdentifier(m_name)
                               + QStringLiteral(" CHARACTER SET latin1 COLLATE latin1_swedish_ci")));
        RawConnection raw(m_db, m_name);
        // The key column is the tight spot of the conversion: at up to four bytes a character, its
        // 500 characters grow from 500 to 2000 bytes in the index.
        ASSERT_TRUE(raw.exec(QStringLiteral(
            "CREATE TABLE `ProcessInfo` (`ProcessID` VARCHAR(500) PRIMARY KEY, `TotalFiles` VARCHAR(15), "
            "`SuccesfullErased` VARCHAR(15), `FailedToErase` VARCHAR(15), `ProcessStartTime` VARCHAR(40) NOT NULL, "
            "`ProcessEndTime` VARCHAR(40), `ProcessType` INT, `EraserType` INT, `Status` VARCHAR(80), `SendData` INT)")))
            << raw.error().toStdString();
        // The foreign key ties the ProcessID columns of both tables together, and they have to end
        // with the same character set. The key is counted again after the conversion, so dropping
        // it and not putting it back would be noticed.
        ASSERT_TRUE(raw.exec(QStringLiteral(
            "CREATE TABLE `VantrellFileData` (`FileName` VARCHAR(255), `FilePath` TEXT(65535), `FileStatus` VARCHAR(200), "
            "`FileStartTime` VARCHAR(266), `FileEndTime` VARCHAR(50), `FileSize` VARCHAR(200), `Error` VARCHAR(500), "
            "`ProcessID` VARCHAR(500), CONSTRAINT `fk_File_ProcessInfo` FOREIGN KEY (`ProcessID`) "
            "REFERENCES `ProcessInfo` (`ProcessID`))")))
            << raw.error().toStdString();
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO ProcessInfo (ProcessID, ProcessStartTime, Status) "
                                            "VALUES ('Local7', 'May 01, 2025  10:00:00', 'Completed')")));
        // Both special letters exist in latin1 as one byte each but take two bytes in UTF-8. A
        // conversion that only relabelled the stored bytes would damage this name.
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO VantrellFileData (FileName, ProcessID) "
                                            "VALUES ('Gr\u00f6\u00dfe.txt', 'Local7')")));
    }

    ASSERT_TRUE(store.Connect(m_db.host, m_db.user, m_db.password, int(m_db.port)));
    // The database exists already, so this call must accept it and convert its tables instead of
    // failing or starting afresh.
    ASSERT_TRUE(store.CreateDatabase(m_name)) << store.GetErrorText().toStdString();
    // The conversion is not shown to the user; it leaves its trace only in the log, which is
    // checked further down.
    EXPECT_TRUE(notices.shown().empty());

    RawConnection raw(m_db, m_name);
    EXPECT_EQ(raw.count(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ")
                        + raw.literal(m_name)
                        + QStringLiteral(" AND CHARACTER_SET_NAME IS NOT NULL AND CHARACTER_SET_NAME <> 'utf8mb4'")),
              0);
    // The old rows are still there, unchanged, and the key still holds.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT FileName FROM VantrellFileData WHERE ProcessID = 'Local7'")),
              QStringLiteral("Gr\u00f6\u00dfe.txt"));
    EXPECT_EQ(raw.count(QStringLiteral("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                                       "CONSTRAINT_SCHEMA = ") + raw.literal(m_name)
                        + QStringLiteral(" AND CONSTRAINT_NAME = 'fk_File_ProcessInfo'")),
              1);
    // Each conversion is a logged step.
    int converted = 0;
    for (const QString& line : notices.logged())
        if (line.contains(QStringLiteral("converted")) && line.contains(QStringLiteral("latin1")))
            ++converted;
    // Two tables were created above, so at least two lines are due. Further lines, for instance
    // one for the database itself, are allowed.
    EXPECT_GE(converted, 2);

    // A Japanese name is now stored, not refused.
    store.beginRun();
    ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("Local8"), 0, 0, 0, QStringLiteral("December 17, 2026  10:00:00"),
                                        QString(), 2, 1, QString(), 1));
    EXPECT_TRUE(store.InsertFileData(QStringLiteral("Local8"), kJapaneseName, QStringLiteral("/tmp/") + kJapaneseName,
                                     QStringLiteral("Completed"), QString(), QString(), 5, QString()))
        << store.GetErrorText().toStdString();
    EXPECT_FALSE(store.runLoss().any());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT FileName FROM VantrellFileData WHERE ProcessID = 'Local8'")), kJapaneseName);
}

// Tells the two kinds of loss apart. The server answered this row with an error, so it counts as
// refused and is not put in the journal; the journal is for rows that found no working server.
TEST_F(CharsetTest, ARefusedRowIsCountedAsLostForTheRun)
{
    ASSERT_TRUE(store.Connect(m_db.host, m_db.user, m_db.password, int(m_db.port)));
    ASSERT_TRUE(store.CreateDatabase(m_name));
    store.beginRun();
    ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("Local1"), 0, 0, 0, QStringLiteral("x"), QString(), 2, 1, QString(), 1));
    // A row of a run that has no ProcessInfo row: the server refuses it (foreign key).
    EXPECT_FALSE(store.InsertFileData(QStringLiteral("NoSuchRun"), QStringLiteral("a"), QStringLiteral("/a"),
                                      QStringLiteral("Completed"), QString(), QString(), 1, QString()));
    EXPECT_EQ(store.runLoss().refused, 1);
    EXPECT_EQ(store.runLoss().journaled, 0);
}

// ---- a private server the test may freeze, stop and restart ---------------------------------

using dbtest::PrivateServer;

// Each test gets its own database, journal folder and store, but the server is common to the
// suite. A test may freeze or stop it, and TearDown resumes it before it cleans up.
class MisbehavingServerTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. A start that fails shows up as port 0, which
    // SetUp turns into a failure of each test.
    static void SetUpTestSuite()
    {
        if (!testsupport::testDb().available())
            return;
        s_server = new PrivateServer;
        s_server->start();
    }
    // Deleting is fine when no server was created, since the pointer is then still null.
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    // The journal path is set before the store connects, and the watchdog starts last, so a SetUp
    // that stops early leaves no thread behind. The journal folder is new for each test, so a
    // replay cannot pick up rows of another one.
    void SetUp() override
    {
        if (!testsupport::testDb().available())
            GTEST_SKIP() << "no test database: run through scripts/test";
        ASSERT_NE(s_server, nullptr);
        ASSERT_NE(s_server->port(), 0u) << "the private server did not start";
        initStringResources();
        journal = std::make_unique<QTemporaryDir>();
        name = dbtest::randomDatabaseName("gone");
        notices.attach(store);
        store.setJournalPath(journalPath());
        ASSERT_TRUE(connect(store));
        ASSERT_TRUE(store.CreateDatabase(name)) << store.GetErrorText().toStdString();
        // A watchdog: a frozen server is always resumed, so a hanging store fails the test
        // instead of hanging it.
        watchdog = std::async(std::launch::async, [this] {
            std::unique_lock lock(watchdogMutex);
            // The wait returns false only if 90 seconds pass with finished still unset. The flag
            // is looked at before waiting, so a test that ends before this thread gets here is
            // noticed as well.
            if (!watchdogDone.wait_for(lock, std::chrono::seconds(90), [this] { return finished; }))
                s_server->resume();
        });
    }

    // First ends the watchdog, then wakes the server, then drops the database. With the server
    // still frozen, the admin connection would hang instead of cleaning up.
    void TearDown() override
    {
        if (!s_server || s_server->port() == 0 || IsSkipped())
            return;
        {
            // The flag changes under the mutex, so the watchdog cannot miss the notification
            // between its check and its wait.
            std::lock_guard lock(watchdogMutex);
            finished = true;
        }
        watchdogDone.notify_all();
        // The future is not valid if SetUp failed before it started the watchdog. The wait is
        // needed because the thread uses members of this fixture.
        if (watchdog.valid())
            watchdog.wait();
        s_server->resume();
        if (s_server->port() != 0 && !name.isEmpty()) {
            testsupport::TestDb db{QStringLiteral("127.0.0.1"), s_server->port(), s_server->user(),
                                   s_server->password()};
            RawConnection admin(db);
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + ErasureDatabase::quoteIdentifier(name));
        }
    }

    bool connect(ErasureDatabase& s)
    {
        return s.Connect(QStringLiteral("127.0.0.1"), s_server->user(), s_server->password(),
                         int(s_server->port()));
    }
    // Handing this same path to a second store is how a test plays the next start of the program.
    QString journalPath() const { return journal->path() + QStringLiteral("/RecordJournal"); }

    // Opens a new connection at each call with the port the server has now. A connection taken
    // before a stop is of no use afterwards, so call this again after a restart.
    std::unique_ptr<RawConnection> raw()
    {
        testsupport::TestDb db{QStringLiteral("127.0.0.1"), s_server->port(), s_server->user(),
                               s_server->password()};
        return std::make_unique<RawConnection>(db, name);
    }

    // Writes a run without end time and status, which is how a run looks while it is going on or
    // after it was cut off.
    bool insertRun(ErasureDatabase& s, const QString& id)
    {
        return s.InsertProcessInfo(id, 0, 0, 0, QStringLiteral("December 17, 2026  10:00:00"), QString(), 2, 1,
                                   QString(), 1);
    }
    // The path follows from the name and the size is fixed at 10. The restart test writes such a
    // row by hand and must repeat these values exactly.
    bool insertFile(ErasureDatabase& s, const QString& id, const QString& fileName)
    {
        return s.InsertFileData(id, fileName, QStringLiteral("/data/") + fileName, QStringLiteral("Completed"),
                                QString(), QString(), 10, QString());
    }

    static PrivateServer* s_server;
    std::unique_ptr<QTemporaryDir> journal;
    QString name;
    dbtest::NoticeLog notices;
    ErasureDatabase store;
    // Guards finished, which the test thread sets and the watchdog thread reads.
    std::mutex watchdogMutex;
    std::condition_variable watchdogDone;
    bool finished = false;
    // Declared last, so it is destroyed first. The destructor of a future from std::async waits
    // for its task, and the task needs the mutex and the condition above.
    std::future<void> watchdog;
};

PrivateServer* MisbehavingServerTest::s_server = nullptr;

TEST_F(MisbehavingServerTest, AFrozenServerNeverHoldsAConnectOrAWriteForLong)
{
    // Written while the server still answers, so the file rows replayed at the end find their run.
    ASSERT_TRUE(insertRun(store, QStringLiteral("Local1")));
    ASSERT_TRUE(s_server->freeze());

    QElapsedTimer clock;
    clock.start();
    // A separate store, because the fixture's own is already connected and would not show how long
    // a new connection waits.
    ErasureDatabase other;
    EXPECT_FALSE(connect(other));
    EXPECT_LT(clock.elapsed(), 20000) << "connect waited " << clock.elapsed() << " ms";
    std::cout << "connect to the frozen server gave up after " << clock.elapsed() << " ms\n";

    clock.restart();
    store.beginRun();
    EXPECT_FALSE(insertFile(store, QStringLiteral("Local1"), QStringLiteral("first.txt")));
    EXPECT_LT(clock.elapsed(), 40000) << "the first write waited " << clock.elapsed() << " ms";
    std::cout << "the first write to the frozen server gave up after " << clock.elapsed() << " ms\n";
    // The rest of the run does not wait for the frozen server again.
    clock.restart();
    // Twenty rows share a bound of 2 seconds, 100 ms each on average. That can hold only if the
    // store stops trying the server after its first timeout and goes straight to the journal.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(insertFile(store, QStringLiteral("Local1"), QStringLiteral("f%1.txt").arg(i)));
    EXPECT_LT(clock.elapsed(), 2000);
    // One first row and twenty later ones make 21. None is refused, since a frozen server gives no
    // answer at all.
    EXPECT_EQ(store.runLoss().journaled, 21);
    EXPECT_EQ(store.runLoss().refused, 0);
    EXPECT_EQ(notices.shown().size(), 1u) << "one message per run, not one per row";

    s_server->resume();
    // The next start writes what was kept, in order.
    ErasureDatabase next;
    next.setJournalPath(journalPath());
    ASSERT_TRUE(connect(next));
    ASSERT_TRUE(next.CreateDatabase(name));
    const ErasureDatabase::ReplayResult replay = next.replayJournal();
    EXPECT_EQ(replay.written, 21);
    EXPECT_EQ(replay.kept, 0);
    // The journal goes away once nothing is left in it; a file that stayed would be replayed again
    // at the following start.
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
    EXPECT_EQ(raw()->count(QStringLiteral("SELECT COUNT(*) FROM VantrellFileData WHERE ProcessID = 'Local1'")), 21);
}

TEST_F(MisbehavingServerTest, AServerThatRestartsIsReconnectedAndOneThatStaysAwayFillsTheJournal)
{
    ASSERT_TRUE(insertRun(store, QStringLiteral("Local2")));
    ASSERT_TRUE(insertFile(store, QStringLiteral("Local2"), QStringLiteral("before.txt")));

    // Restarted between two rows: the store reconnects and nothing is lost.
    s_server->stop();
    // The store still holds the port of its first Connect, so it can find the server again only if
    // that comes back on the same one.
    ASSERT_NE(s_server->start(), 0u);
    store.beginRun();
    EXPECT_TRUE(insertFile(store, QStringLiteral("Local2"), QStringLiteral("after-restart.txt")))
        << store.GetErrorText().toStdString();
    EXPECT_FALSE(store.runLoss().any());

    // Gone for good: the rows and the end of the run are kept, in a file only the user reads.
    s_server->stop();
    // The name carries a character outside ASCII, so the journal has to bring it through the file
    // unchanged as well.
    EXPECT_FALSE(insertFile(store, QStringLiteral("Local2"), QStringLiteral("while-gone-\u79d8.txt")));
    EXPECT_FALSE(store.UpdateProcessInfo(QStringLiteral("Local2"), 3, 3, 0, QStringLiteral("end"),
                                         QStringLiteral("Completed"), 0));
    // The file row and the update of the run each count as one entry, so the end of a run is kept
    // like any row.
    EXPECT_EQ(store.runLoss().journaled, 2);
    ASSERT_TRUE(QFileInfo::exists(journalPath()));
    // For a file of the current user, Qt on Unix reports the owner and the user flags together, so
    // both are expected. The comparison is exact: a right for the group or for others would fail
    // it.
    EXPECT_EQ(QFileInfo(journalPath()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // A start while the server is still away keeps them.
    ErasureDatabase away;
    away.setJournalPath(journalPath());
    EXPECT_FALSE(connect(away));
    // CreateDatabase cannot be used without a connection, so the name is set directly. The replay
    // then has a target and fails only because the server is away.
    away.setDatabaseName(name);
    EXPECT_EQ(away.replayJournal().written, 0);
    EXPECT_TRUE(QFileInfo::exists(journalPath()));

    ASSERT_NE(s_server->start(), 0u);
    auto r = raw();
    // A row whose statement timed out may have reached the server after all: it is not
    // written a second time.
    ASSERT_TRUE(r->exec(QStringLiteral("INSERT INTO VantrellFileData (ProcessID, FileName, FilePath, FileStatus, "
                                       "FileStartTime, FileEndTime, FileSize, Error) VALUES ('Local2', ")
                        + r->literal(QStringLiteral("while-gone-\u79d8.txt")) + QStringLiteral(", ")
                        + r->literal(QStringLiteral("/data/while-gone-\u79d8.txt"))
                        + QStringLiteral(", 'Completed', '', '', '10', '')")))
        << r->error().toStdString();
    ErasureDatabase next;
    next.setJournalPath(journalPath());
    ASSERT_TRUE(connect(next));
    ASSERT_TRUE(next.CreateDatabase(name));
    // The row inserted by hand counts as written although it was not added again: two journal
    // entries give 2, yet the table ends with three rows, from before the restart, after it and
    // while the server was gone.
    EXPECT_EQ(next.replayJournal().written, 2);
    EXPECT_EQ(r->count(QStringLiteral("SELECT COUNT(*) FROM VantrellFileData WHERE ProcessID = 'Local2'")), 3);
    EXPECT_EQ(r->value(QStringLiteral("SELECT Status FROM ProcessInfo WHERE ProcessID = 'Local2'")),
              QStringLiteral("Completed"));
    EXPECT_EQ(r->count(QStringLiteral("SELECT COUNT(*) FROM VantrellFileData WHERE FileName = ")
                       + r->literal(QStringLiteral("while-gone-\u79d8.txt"))),
              1);
}

TEST_F(MisbehavingServerTest, ARunThatNeverEndedIsMarkedInterruptedOnlyForThisComputer)
{
    for (const auto& [id, computer] : {std::pair{QStringLiteral("Local3"), QStringLiteral("this-pc")},
                                       std::pair{QStringLiteral("Local4"), QStringLiteral("other-pc")}}) {
        ASSERT_TRUE(insertRun(store, id));
        // The computer name is the twelfth argument. A run is tied to its computer only by this
        // row, since the run row written by insertRun carries no computer.
        ASSERT_TRUE(store.InsertUserData(id, 0, 0, 0, QString(), QString(), QString(), QString(), QString(),
                                         QString(), QString(), computer, QString(), QString(), QString(),
                                         QString(), QString(), QString(), QString(), QString(), QString()));
    }
    // A run that has ended, with a status and no user-data row. It must keep its Completed.
    ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("Local5"), 1, 1, 0, QStringLiteral("x"), QStringLiteral("y"),
                                        2, 1, QStringLiteral("Completed"), 0));

    // One of the three runs qualifies: Local3 has no status and belongs to this-pc. Local4 has no
    // status either but belongs to another computer, where it may still be going on.
    EXPECT_EQ(store.markInterruptedRuns(QStringLiteral("this-pc"), QStringLiteral("Interrupted")), 1);
    auto r = raw();
    EXPECT_EQ(r->value(QStringLiteral("SELECT Status FROM ProcessInfo WHERE ProcessID = 'Local3'")),
              QStringLiteral("Interrupted"));
    EXPECT_EQ(r->value(QStringLiteral("SELECT Status FROM ProcessInfo WHERE ProcessID = 'Local4'")), QString());
    EXPECT_EQ(r->value(QStringLiteral("SELECT Status FROM ProcessInfo WHERE ProcessID = 'Local5'")),
              QStringLiteral("Completed"));
}

// A window run with a frozen server: the worker reaches its end within seconds of the stop, the
// run says its record is incomplete, and the kept rows reach the database at the next start.
TEST_F(MisbehavingServerTest, StopEndsARunWithinSecondsWhileTheServerIsFrozen)
{
    reg::resetForTests();
    testsupport::ScratchHome home;
    const QString folder = home.path() + QStringLiteral("/files");
    QDir().mkpath(folder);
    QList<ErasureWorker::Job> jobs;
    QStringList paths;
    // There are enough files that the run still has work left when the stop arrives; how many get
    // erased depends on timing.
    for (int i = 0; i < 300; ++i) {
        const QString path = folder + QStringLiteral("/f%1.bin").arg(i);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 's'));
        f.close();
        ErasureWorker::Job job;
        job.nKind = EraseKindFile;
        job.strPath = path;
        job.nSize = 4096;
        jobs.append(job);
        paths << path;
    }
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nProcessMode = 1;
    settings.userData.strComputerName = QStringLiteral("this-pc");
    // The recorder takes a shared pointer, but the store is a member of the fixture. The empty
    // deleter keeps the last owner from deleting it.
    auto shared = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
    DatabaseRunRecorder recorder(shared, {});
    std::atomic<int> stop{0};
    ErasureWorker worker(jobs, settings, recorder, stop);
    worker.setCommitBatch(1);   // every file row is its own round trip to the server

    // Freeze the server once a few files are recorded, then press Stop.
    std::atomic<bool> frozen{false};
    // The direct connection runs this inside the worker's emit, so the server is frozen before the
    // worker goes on. The exchange lets only the first result line freeze it.
    QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &worker, [&](ResultRecordPtr) {
        if (!frozen.exchange(true))
            s_server->freeze();
    }, Qt::DirectConnection);
    QElapsedTimer clock;
    // The worker runs on the test's own thread and blocks it, so a second thread has to press
    // Stop. It starts the clock just before, and the clock is read only after the join.
    std::thread stopper([&] {
        while (!frozen)
            QThread::msleep(5);
        clock.start();
        stop = 1;
    });
    worker.EraseThreadProc();
    stopper.join();
    const qint64 afterStop = clock.elapsed();
    EXPECT_LT(afterStop, 20000) << "the run ended " << afterStop << " ms after Stop";
    std::cout << "the run ended " << afterStop << " ms after Stop\n";

    EXPECT_EQ(worker.recordReport().state, RunRecorder::RecordReport::State::Incomplete);
    EXPECT_GT(worker.recordReport().journaled, 0);
    EXPECT_FALSE(worker.recordNote().isEmpty());
    // The stored status is one of the three words; the note tells of the waiting rows.
    EXPECT_EQ(worker.runStatusText(), QStringLiteral("Aborted"));

    s_server->resume();
    ErasureDatabase next;
    next.setJournalPath(journalPath());
    ASSERT_TRUE(connect(next));
    ASSERT_TRUE(next.CreateDatabase(name));
    next.replayJournal();
    // Every erased file has its row, and the run its end.
    auto r = raw();
    // The number of erased files is not known beforehand, so it is counted from what is gone on
    // disk and compared with the rows. A file erased without a record, or recorded twice, would
    // show here.
    int erased = 0;
    for (const QString& p : paths)
        erased += QFileInfo::exists(p) ? 0 : 1;
    EXPECT_EQ(r->count(QStringLiteral("SELECT COUNT(*) FROM VantrellFileData WHERE ProcessID = ")
                       + r->literal(worker.processId())),
              erased);
    EXPECT_EQ(r->value(QStringLiteral("SELECT Status FROM ProcessInfo WHERE ProcessID = ")
                       + r->literal(worker.processId())),
              worker.runStatusText());
}

// ---- start-up ------------------------------------------------------------------------------

class StartupRecordsTest : public ::testing::Test
{
protected:
    // Replaces the message box with a presenter that stores the request and answers OK, so no
    // window waits for a click. The start-up hooks are then filled in, and the tests call them as
    // the program would.
    void SetUp() override
    {
        if (!testsupport::testDb().available())
            GTEST_SKIP() << "no test database: run through scripts/test";
        initStringResources();
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return int(IDOK);
        });
        InstallRecordStoreStartupServices(services);
    }
    void TearDown() override
    {
        // The presenter captures this fixture, so it has to go before the fixture does. The
        // database is held globally and would otherwise reach the next test.
        SetMessagePresenter(nullptr);
        appServices().db.reset();
    }
    StartupServices services;
    std::vector<MessageRequest> messages;
};

TEST_F(StartupRecordsTest, AnUnreachableDatabaseAtStartUpIsShownAndLogged)
{
    testsupport::ScratchHome home;
    CVantrellFileEraserApp& app = theApp();
    appServices().db.reset();
    app.m_strDbName = QStringLiteral("vantrell");
    app.m_strDbHost = QStringLiteral("127.0.0.1");
    app.m_nDbPort = 1;   // nothing listens there
    app.m_strAppFolder = home.dataHome() + QStringLiteral("/Vantrell/");
    EXPECT_FALSE(services.connectDatabase(app, app.m_strDbHost, QStringLiteral("u"), QStringLiteral("p"), 1));
    // Checked first, as the hook is called on the next line and an empty one could not be.
    ASSERT_TRUE(services.databaseUnavailable);
    services.databaseUnavailable(app);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Invalid Database Configuration"));
    EXPECT_TRUE(messages[0].mainText.startsWith(QStringLiteral("Database configuration is not valid.")));

    // The log line is written once the log is open.
    std::vector<QString> logged;
    app.m_bLoggingEnabled = 1;
    app.m_strLogFolder = home.path() + QStringLiteral("/log");
    app.OpenLogFile();
    services.recoverRecords(app);
    QFile log(ProgramLog::folderPath(app, app) + QStringLiteral("/Vantrell.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    QByteArray bytes = log.readAll();
    // The log holds zero bytes between its characters. Dropping them leaves the ASCII text, which
    // is enough for the search below.
    const QString text = QString::fromLatin1(bytes.replace('\0', QByteArray()));
    EXPECT_TRUE(text.contains(QStringLiteral("could not be used at start-up"))) << text.toStdString();
}

TEST_F(StartupRecordsTest, ThePrivateServerKeepsItsPortAndIsStartedWhenTheSettingsNameIt)
{
    testsupport::ScratchHome home;
    // The folder of scripts/run's server, below the scratch home.
    const QString dir = PrivateDatabaseServer::folder();
    // Only the parent folder is made here; the server's own folder is left to the script.
    QDir().mkpath(QFileInfo(dir).path());
    const QString script = QStringLiteral(VANTRELL_SOURCE_DIR "/scripts/db-server");
    QByteArray out;
    ASSERT_EQ(testsupport::runProgram(script, {QStringLiteral("start"), dir, QStringLiteral("vt"), QStringLiteral("pw1")},
                                      &out, 180000), 0) << out.toStdString();
    // Skips the five characters of "PORT=" and reads the number after it. Text that is not a
    // number gives 0, which the next check catches.
    const unsigned port = QByteArray(out.mid(out.indexOf("PORT=") + 5)).trimmed().toUInt();
    ASSERT_NE(port, 0u);
    testsupport::runProgram(script, {QStringLiteral("stop"), dir});
    ASSERT_EQ(testsupport::runProgram(script, {QStringLiteral("start"), dir, QStringLiteral("vt"), QStringLiteral("pw1")},
                                      &out, 180000), 0);
    EXPECT_EQ(QByteArray(out.mid(out.indexOf("PORT=") + 5)).trimmed().toUInt(), port)
        << "the server must keep the port the settings hold";
    testsupport::runProgram(script, {QStringLiteral("stop"), dir});

    // After a reboot nothing runs: the program starts it itself.
    CVantrellFileEraserApp& app = theApp();
    appServices().db.reset();
    EXPECT_TRUE(PrivateDatabaseServer::isPrivateServer(QStringLiteral("127.0.0.1"), port, dir));
    // The result is kept and checked only after the server has been stopped again, so the outcome
    // does not decide whether it is shut down.
    const bool connected = services.connectDatabase(app, QStringLiteral("127.0.0.1"), QStringLiteral("vt"),
                                                    QStringLiteral("pw1"), port);
    testsupport::runProgram(script, {QStringLiteral("stop"), dir});
    // The database object may be missing after a failed start, so it is tested before its error
    // text is read.
    EXPECT_TRUE(connected) << (appServices().db ? appServices().db->GetErrorText().toStdString() : std::string());
}

} // namespace
