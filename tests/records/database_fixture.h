#pragma once
// Shared pieces of the record-store tests: a scratch database on the test server, created
// through the store and dropped afterwards, and a plain client connection of the test's own to
// look at what the store wrote.
#include "records/ErasureDatabase.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>
#include <memory>
#include <gtest/gtest.h>
#include <mutex>
#include <mysql.h>
#include <optional>

namespace dbtest {

using Rows = std::vector<std::vector<std::optional<QString>>>;

// The test's own connection, independent of the store under test.
class RawConnection
{
public:
    explicit RawConnection(const testsupport::TestDb& db, const QString& database = {})
    {
        m_mysql = mysql_init(nullptr);
        mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const QByteArray host = db.host.toUtf8(), user = db.user.toUtf8(),
                         password = db.password.toUtf8(), name = database.toUtf8();
        m_ok = mysql_real_connect(m_mysql, host.constData(), user.constData(),
                                  password.constData(), database.isEmpty() ? nullptr : name.constData(),
                                  db.port, nullptr, 0)
               != nullptr;
    }
    ~RawConnection() { mysql_close(m_mysql); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return QString::fromUtf8(mysql_error(m_mysql)); }

    bool exec(const QString& sql)
    {
        const QByteArray q = sql.toUtf8();
        if (mysql_real_query(m_mysql, q.constData(), q.size()) != 0)
            return false;
        if (MYSQL_RES* r = mysql_store_result(m_mysql))
            mysql_free_result(r);
        return true;
    }

    Rows query(const QString& sql)
    {
        Rows rows;
        const QByteArray q = sql.toUtf8();
        if (mysql_real_query(m_mysql, q.constData(), q.size()) != 0) {
            ADD_FAILURE() << "query failed: " << sql.toStdString() << ": " << error().toStdString();
            return rows;
        }
        MYSQL_RES* r = mysql_store_result(m_mysql);
        if (!r)
            return rows;
        const unsigned n = mysql_num_fields(r);
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            unsigned long* lengths = mysql_fetch_lengths(r);
            std::vector<std::optional<QString>> out;
            for (unsigned i = 0; i < n; ++i) {
                if (row[i])
                    out.emplace_back(QString::fromUtf8(row[i], static_cast<qsizetype>(lengths[i])));
                else
                    out.emplace_back(std::nullopt);
            }
            rows.push_back(std::move(out));
        }
        mysql_free_result(r);
        return rows;
    }

    // The one value of a one-row, one-column query; empty optional for NULL or no row.
    std::optional<QString> value(const QString& sql)
    {
        const Rows rows = query(sql);
        if (rows.empty() || rows.front().empty())
            return std::nullopt;
        return rows.front().front();
    }

    int count(const QString& sql) { return value(sql).value_or(QStringLiteral("-1")).toInt(); }

    // A text as a string literal, for SQL the test itself writes.
    QString literal(const QString& text)
    {
        const QByteArray in = text.toUtf8();
        QByteArray out(in.size() * 2 + 1, '\0');
        const unsigned long n = mysql_real_escape_string(m_mysql, out.data(), in.constData(), in.size());
        return QLatin1Char('\'') + QString::fromUtf8(out.constData(), static_cast<qsizetype>(n))
               + QLatin1Char('\'');
    }

private:
    MYSQL* m_mysql = nullptr;
    bool m_ok = false;
};

inline QString randomDatabaseName(const char* prefix)
{
    return QStringLiteral("vt_%1_%2").arg(QString::fromLatin1(prefix)).arg(
        QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Collects what the store reports, from any thread.
class NoticeLog
{
public:
    void attach(ErasureDatabase& store)
    {
        store.setNoticeHandler([this](const ErasureDatabase::Notice& n) {
            std::lock_guard lock(m_mutex);
            m_shown.push_back(n);
        });
        store.setLogHandler([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_logged.push_back(line);
        });
    }
    std::vector<ErasureDatabase::Notice> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::vector<QString> logged() const
    {
        std::lock_guard lock(m_mutex);
        return m_logged;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
        m_logged.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ErasureDatabase::Notice> m_shown;
    std::vector<QString> m_logged;
};

// A store connected to the test server with a fresh database of its own, dropped at the end.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = testsupport::testDb();
        if (!m_db.available())
            GTEST_SKIP() << "no test database: run through scripts/test (VANTRELL_TEST_DB_HOST unset)";
        m_name = randomDatabaseName("store");
        notices.attach(store);
        ASSERT_TRUE(store.Connect(m_db.host, m_db.user, m_db.password, static_cast<int>(m_db.port)))
            << store.GetErrorText().toStdString();
        ASSERT_TRUE(store.CreateDatabase(m_name)) << store.GetErrorText().toStdString();
        ASSERT_TRUE(notices.shown().empty());
        raw = std::make_unique<RawConnection>(m_db, m_name);
        ASSERT_TRUE(raw->ok()) << raw->error().toStdString();
    }

    void TearDown() override
    {
        raw.reset();
        if (!m_db.available())
            return;
        RawConnection admin(m_db);
        for (const QString& name : m_dropLater + QStringList{m_name})
            if (!name.isEmpty())
                admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + ErasureDatabase::quoteIdentifier(name));
    }

    // A run's first rows, as the worker writes them.
    void startRun(const QString& id, int processType = 2, int eraserType = 1,
                  const QString& startTime = QStringLiteral("December 17, 2026  10:11:12"))
    {
        ASSERT_TRUE(store.InsertProcessInfo(id, 0, 0, 0, startTime, QString(), processType,
                                            eraserType, QString(), 1))
            << store.GetErrorText().toStdString();
    }

    testsupport::TestDb m_db;
    QString m_name;
    QStringList m_dropLater;
    NoticeLog notices;
    ErasureDatabase store;
    std::unique_ptr<RawConnection> raw;
};

// A private MariaDB server of the test's own (scripts/db-server), which a test may freeze
// (SIGSTOP), stop and start again without disturbing the shared test server.
class PrivateServer
{
public:
    PrivateServer()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_password = QStringLiteral("pw-%1").arg(QCoreApplication::applicationPid());
    }
    ~PrivateServer() { stop(); }

    QString dir() const { return m_dir->path() + QStringLiteral("/server"); }
    QString script() const { return QStringLiteral(VANTRELL_SOURCE_DIR "/scripts/db-server"); }

    // Starts (or restarts) the server; its port after the start.
    unsigned start()
    {
        QByteArray out;
        const int rc = testsupport::runProgram(script(), {QStringLiteral("start"), dir(), user(), m_password},
                                               &out, 180000);
        if (rc != 0) {
            std::cerr << "scripts/db-server start failed (" << rc << "): " << out.toStdString() << "\n";
            return 0;
        }
        const int at = out.indexOf("PORT=");
        m_port = at < 0 ? 0 : QByteArray(out.mid(at + 5)).trimmed().toUInt();
        m_running = m_port != 0;
        return m_port;
    }
    void stop()
    {
        resume();
        if (m_running)
            testsupport::runProgram(script(), {QStringLiteral("stop"), dir()}, nullptr, 60000);
        m_running = false;
    }
    QString pid() const
    {
        QFile f(dir() + QStringLiteral("/mysqld.pid"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }
    // True once every thread of the server has stopped. kill returns when the signal is queued;
    // until one of the server's threads takes it, the others still answer (seen under load).
    bool freeze()
    {
        const QString server = pid();
        m_frozen = !server.isEmpty()
                   && testsupport::runProgram(QStringLiteral("kill"), {QStringLiteral("-STOP"), server}) == 0;
        if (!m_frozen)
            return false;
        for (int i = 0; i < 1000; ++i) {
            if (allThreadsStopped(server))
                return true;
            QThread::msleep(10);
        }
        std::cerr << "the server " << server.toStdString() << " did not stop within 10 s\n";
        return false;
    }
    void resume()
    {
        if (m_frozen)
            testsupport::runProgram(QStringLiteral("kill"), {QStringLiteral("-CONT"), pid()});
        m_frozen = false;
    }

    // Every thread's state in /proc is "stopped" (T, or t when traced).
    static bool allThreadsStopped(const QString& server)
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(server));
        const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty())
            return false;
        for (const QString& thread : threads) {
            QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                continue;   // a thread that ended meanwhile
            const QByteArray text = stat.readAll();
            const int close = text.lastIndexOf(')');
            if (close < 0 || close + 2 >= text.size())
                return false;
            const char state = text.at(close + 2);
            if (state != 'T' && state != 't')
                return false;
        }
        return true;
    }

    QString user() const { return QStringLiteral("vt_private"); }
    QString password() const { return m_password; }
    unsigned port() const { return m_port; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_password;
    unsigned m_port = 0;
    bool m_running = false;
    bool m_frozen = false;
};

} // namespace dbtest
