// Two homes recording into one store: a run kept in one home's journal while its server was away
// took its local ID without asking the server; when that ID was recorded meanwhile by the other
// home, the replay at the next start moves the kept run to the next free ID with all its rows, and
// the other home's run stays exactly as it was.

#include "engine/RunRecords.h"
#include "records/DigitalSignature.h"
#include "records/ErasureDatabase.h"
#include "database_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using dbtest::RawConnection;

struct RunFacts
{
    QString id;
    QString computer;
    QString start;
    QString end;
    QString status;
    QStringList files;
    int failed = 0;
};

QString statusText(const RunFacts& run)
{
    const int total = int(run.files.size());
    return BuildProcessStatusText(run.status, 1, run.id, QStringLiteral("5.0.0.8"), 2, total,
                                  total - run.failed, run.failed, run.computer, run.start, run.end,
                                  0, 0);
}

// The rows of one run in the order a run writes them.
void recordRun(ErasureDatabase& store, const RunFacts& run)
{
    store.beginRun();
    const int total = int(run.files.size());
    store.InsertProcessInfo(run.id, 0, 0, 0, run.start, QString(), 2, 1, QString(), 1);
    store.InsertUserData(run.id, 0, 0, 0, QString(), QString(), QStringLiteral("Vantrell File Eraser 5.0.0.8"),
                         QString(), QString(), QString(), QString(), run.computer, QString(), QString(),
                         QString(), QString(), QString(), QString(), QString(), QString(), QString());
    store.InsertUserInfo(QString(), QString());
    for (const QString& file : run.files)
        store.InsertFileData(run.id, file, QStringLiteral("/home/") + file, QStringLiteral("Completed"),
                             QString(), QString(), 10, QString());
    store.UpdateProcessInfo(run.id, total, total - run.failed, run.failed, run.end, run.status, 0);
    const DigitalSignature::Signature signature = DigitalSignature::Compute(statusText(run));
    store.UpdateDigitalSignature(signature.strHex, run.id, signature.strBase64);
    store.endRun();
}

class JournalReplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = testsupport::testDb();
        if (!m_db.available())
            GTEST_SKIP() << "no test database: run through scripts/test";
        initStringResources();
        m_name = dbtest::randomDatabaseName("homes");
        ASSERT_TRUE(homeA.isValid() && homeB.isValid());
        for (ErasureDatabase* s : {&storeB, &nextA}) {
            ASSERT_TRUE(s->Connect(m_db.host, m_db.user, m_db.password, int(m_db.port)));
            ASSERT_TRUE(s->CreateDatabase(m_name)) << s->GetErrorText().toStdString();
        }
        storeB.setJournalPath(homeB.path() + QStringLiteral("/RecordJournal"));
        nextA.setJournalPath(journalA());
        notices.attach(nextA);
    }
    void TearDown() override
    {
        if (!m_db.available())
            return;
        RawConnection admin(m_db);
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + ErasureDatabase::quoteIdentifier(m_name));
    }

    QString journalA() const { return homeA.path() + QStringLiteral("/RecordJournal"); }

    // Home A while its server is away: nothing answers on the port it was given, so every row of
    // its run goes to its journal.
    void recordOffline(const RunFacts& run)
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const int deadPort = closed.serverPort();
        closed.close();
        ErasureDatabase away;
        away.setNoticeHandler([](const ErasureDatabase::Notice&) {});
        away.setJournalPath(journalA());
        ASSERT_FALSE(away.Connect(QStringLiteral("127.0.0.1"), m_db.user, m_db.password, deadPort));
        away.setDatabaseName(m_name);
        recordRun(away, run);
        EXPECT_GT(away.runLoss().journaled, 0);
    }

    // What is recorded under an ID: counts, status, start, signature, computer and file names.
    QStringList recorded(const QString& id)
    {
        RawConnection raw(m_db, m_name);
        const QString key = raw.literal(id);
        QStringList facts;
        facts << raw.value(QStringLiteral("SELECT CONCAT_WS('|', TotalFiles, SuccesfullErased, FailedToErase, "
                                          "ProcessStartTime, ProcessEndTime, Status) FROM ProcessInfo WHERE ProcessID = ")
                           + key).value_or(QString());
        facts << raw.value(QStringLiteral("SELECT CONCAT_WS('|', ComputerName, DigitalSignature, DigitalSignatureBase64) "
                                          "FROM VantrellUserData WHERE ProcessID = ")
                           + key).value_or(QString());
        facts << raw.value(QStringLiteral("SELECT GROUP_CONCAT(FileName ORDER BY FileName SEPARATOR ',') "
                                          "FROM VantrellFileData WHERE ProcessID = ")
                           + key).value_or(QString());
        return facts;
    }

    QStringList expected(const RunFacts& run)
    {
        const int total = int(run.files.size());
        const DigitalSignature::Signature signature = DigitalSignature::Compute(statusText(run));
        QStringList sorted = run.files;
        sorted.sort();
        return {QStringLiteral("%1 |%2 |%3 |%4|%5|%6")
                    .arg(total).arg(total - run.failed).arg(run.failed).arg(run.start, run.end, run.status),
                run.computer + QLatin1Char('|') + signature.strHex + QLatin1Char('|') + signature.strBase64,
                sorted.join(QLatin1Char(','))};
    }

    testsupport::TestDb m_db;
    QString m_name;
    QTemporaryDir homeA, homeB;
    ErasureDatabase storeB;
    ErasureDatabase nextA;   // home A at its next start
    dbtest::NoticeLog notices;
};

TEST_F(JournalReplayTest, AKeptRunWhoseIdAnotherHomeTookMovesToTheNextFreeIdWithAllItsRows)
{
    // Home A, offline: a completed run of one file as Local1.
    RunFacts a{QStringLiteral("Local1"), QStringLiteral("pc-a"), QStringLiteral("December 18, 2026  09:00:00"),
               QStringLiteral("December 18, 2026  09:01:00"), QStringLiteral("Completed"),
               {QStringLiteral("a-only.txt")}};
    recordOffline(a);
    // Home B, online meanwhile: a failed run of two files as Local1, a completed one as Local2.
    const RunFacts b1{QStringLiteral("Local1"), QStringLiteral("pc-b"), QStringLiteral("December 18, 2026  10:00:00"),
                      QStringLiteral("December 18, 2026  10:02:00"), QStringLiteral("Failed"),
                      {QStringLiteral("b-one.txt"), QStringLiteral("b-two.txt")}, 2};
    const RunFacts b2{QStringLiteral("Local2"), QStringLiteral("pc-b"), QStringLiteral("December 18, 2026  11:00:00"),
                      QStringLiteral("December 18, 2026  11:00:30"), QStringLiteral("Completed"),
                      {QStringLiteral("b-three.txt")}};
    recordRun(storeB, b1);
    recordRun(storeB, b2);
    ASSERT_FALSE(storeB.runLoss().any());
    ASSERT_EQ(recorded(QStringLiteral("Local1")), expected(b1));

    // Home A starts again with its server back.
    const ErasureDatabase::ReplayResult replay = nextA.replayJournal();
    EXPECT_EQ(replay.refused, 0);
    EXPECT_EQ(replay.kept, 0);
    EXPECT_FALSE(QFileInfo::exists(journalA()));

    // B's runs are untouched; A's run is whole under the next ID no run has, signed under it.
    EXPECT_EQ(recorded(QStringLiteral("Local1")), expected(b1));
    EXPECT_EQ(recorded(QStringLiteral("Local2")), expected(b2));
    a.id = QStringLiteral("Local3");
    EXPECT_EQ(recorded(QStringLiteral("Local3")), expected(a));
    bool logged = false;
    for (const QString& line : notices.logged())
        logged = logged || (line.contains(QStringLiteral("Local1")) && line.contains(QStringLiteral("Local3")));
    EXPECT_TRUE(logged) << "the move is written to the log";
    EXPECT_TRUE(notices.shown().empty());
    RawConnection raw(m_db, m_name);
    EXPECT_EQ(raw.count(QStringLiteral("SELECT COUNT(*) FROM ProcessInfo")), 3);
    EXPECT_EQ(raw.count(QStringLiteral("SELECT COUNT(*) FROM VantrellFileData")), 4);
}

TEST_F(JournalReplayTest, AKeptRunWhoseFirstRowReachedTheServerStaysUnderItsId)
{
    // A statement that timed out may have reached the server after all: the row that is there
    // has the kept run's own start, so the run is the same and keeps its ID.
    const RunFacts a{QStringLiteral("Local7"), QStringLiteral("pc-a"), QStringLiteral("December 18, 2026  09:00:00"),
                     QStringLiteral("December 18, 2026  09:01:00"), QStringLiteral("Completed"),
                     {QStringLiteral("a-one.txt"), QStringLiteral("a-two.txt")}};
    recordOffline(a);
    {
        RawConnection raw(m_db, m_name);
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO ProcessInfo (ProcessID, TotalFiles, SuccesfullErased, "
                                            "FailedToErase, ProcessStartTime, ProcessEndTime, ProcessType, EraserType, "
                                            "Status, SendData) VALUES ('Local7', '0 ', '0 ', '0 ', ")
                             + raw.literal(a.start) + QStringLiteral(", '', 2, 1, '', 1)")))
            << raw.error().toStdString();
    }
    const ErasureDatabase::ReplayResult replay = nextA.replayJournal();
    EXPECT_EQ(replay.refused, 0);
    EXPECT_EQ(replay.kept, 0);
    EXPECT_EQ(recorded(QStringLiteral("Local7")), expected(a));
    RawConnection raw(m_db, m_name);
    EXPECT_EQ(raw.count(QStringLiteral("SELECT COUNT(*) FROM ProcessInfo")), 1);
}

} // namespace
