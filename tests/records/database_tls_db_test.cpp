// A store that must use TLS refuses a server whose certificate it cannot verify, while the
// same server is reached when the certificate is not checked: the refusal is the verification.
// The test starts its own small MariaDB server with a self-signed certificate.
#include "database_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The names are tried in order, so the first entry wins wherever it lies: with "mariadbd" in
// /usr/sbin and "mysqld" on the PATH, "mariadbd" is returned. An empty string means none was
// found.
QString findProgram(const QStringList& names)
{
    for (const QString& name : names) {
        QString path = QStandardPaths::findExecutable(name);
        // Server programs often live in /usr/sbin, which an ordinary user's PATH may leave out.
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// Binds a loopback socket to port 0, which makes the kernel pick a free port, and reads that port
// back with getsockname. The socket is closed again so that the server can bind the same number.
// Returns 0 on failure.
unsigned freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    unsigned port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// A server of the test's own: TLS with a self-signed certificate, no grant tables.
class TlsServer
{
public:
    // Makes the certificate and the data directory, launches the server and returns true once a
    // client has connected. On failure it returns false with the reason in why, which must not be
    // null.
    bool start(QString* why)
    {
        const QString mysqld = findProgram({QStringLiteral("mariadbd"), QStringLiteral("mysqld")});
        const QString installDb =
            findProgram({QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")});
        const QString openssl = findProgram({QStringLiteral("openssl")});
        if (mysqld.isEmpty() || installDb.isEmpty() || openssl.isEmpty()) {
            *why = QStringLiteral("mariadbd, mariadb-install-db or openssl is not installed");
            return false;
        }
        const QString dir = m_dir.path();
        QByteArray out;
        if (testsupport::runProgram(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                              "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem",
                                              "-days", "1", "-subj", "/CN=127.0.0.1",
                                              "-addext", "subjectAltName=IP:127.0.0.1"},
                                    &out)
            != 0) {
            *why = QStringLiteral("openssl failed: ") + QString::fromUtf8(out);
            return false;
        }
        // The server refuses to run as root unless "--user=root" is given; otherwise it runs as
        // the account that started the test.
        const QString account = geteuid() == 0 ? QStringLiteral("root") : qEnvironmentVariable("USER");
        if (testsupport::runProgram(installDb, {"--no-defaults", "--datadir=" + dir + "/data",
                                                "--auth-root-authentication-method=socket",
                                                "--skip-test-db", "--user=" + account},
                                    &out)
            != 0) {
            *why = QStringLiteral("mariadb-install-db failed: ") + QString::fromUtf8(out);
            return false;
        }
        // Asked for just before the launch, since freePort does not keep the port reserved.
        m_port = freePort();
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // Socket, pid file, log and data all lie in the temporary directory, apart from a server
        // already on the machine. "--no-defaults" has to come first to keep the system's option
        // files out. Without grant tables root gets in with an empty password.
        m_server.start(mysqld, {"--no-defaults", "--datadir=" + dir + "/data",
                                "--socket=" + dir + "/mysqld.sock", "--pid-file=" + dir + "/mysqld.pid",
                                "--port=" + QString::number(m_port), "--bind-address=127.0.0.1",
                                "--user=" + account, "--skip-grant-tables", "--skip-name-resolve",
                                "--ssl-cert=" + dir + "/cert.pem", "--ssl-key=" + dir + "/key.pem",
                                "--log-error=" + dir + "/server.log"});
        // This shows that the process was launched, not that it listens yet; the loop below waits
        // for that.
        if (!m_server.waitForStarted(10000)) {
            *why = QStringLiteral("mariadbd did not start");
            return false;
        }
        // Ready when a plain connection gets through.
        for (int i = 0; i < 120; ++i) {
            // Each try uses a new store with no TLS policy set. With 120 tries and 250 ms between
            // them the server has at least 30 seconds to come up.
            ErasureDatabase probe;
            if (probe.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), int(m_port)))
                return true;
            QThread::msleep(250);
        }
        *why = QStringLiteral("mariadbd did not accept connections");
        return false;
    }

    // Asks for an orderly shutdown first and kills the server if that takes over 30 seconds. The
    // last wait collects a killed process, so that it is gone before the members are destroyed.
    ~TlsServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(30000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    unsigned port() const { return m_port; }

private:
    // Declared before m_server and so destroyed after it: the directory is removed when the server
    // no longer uses it.
    QTemporaryDir m_dir;
    QProcess m_server;
    unsigned m_port = 0;
};

} // namespace

TEST(DatabaseTls, RequiredTlsRefusesACertificateItCannotVerify)
{
    // The shared test database takes no other part here; its presence decides whether the test
    // runs.
    if (!testsupport::testDb().available())
        GTEST_SKIP() << "no test database: run through scripts/test (VANTRELL_TEST_DB_HOST unset)";
    TlsServer server;
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();

    // TLS without verification gets through: the server speaks TLS.
    {
        MYSQL* raw = mysql_init(nullptr);
        my_bool on = 1;
        my_bool off = 0;
        // Enforcing TLS makes the connection fail if the server offers none, so a success cannot
        // be a plain-text one. Verification is switched off separately.
        mysql_options(raw, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_options(raw, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);
        const bool connected =
            mysql_real_connect(raw, "127.0.0.1", "root", "", nullptr, server.port(), nullptr, 0) != nullptr;
        EXPECT_TRUE(connected) << mysql_error(raw);
        if (connected) {
            EXPECT_NE(mysql_get_ssl_cipher(raw), nullptr);
        }
        // The handle has to be closed after a failed connect too, and not before mysql_error has
        // read its message.
        mysql_close(raw);
    }

    // The store insists on a certificate it can verify, and this one is self-signed.
    ErasureDatabase store;
    store.setTlsPolicy(ErasureDatabase::TlsPolicy::Required);
    EXPECT_FALSE(store.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(),
                               int(server.port())));
    const QString error = store.GetErrorText();
    // The wording comes from the client's TLS side, so either fragment will do. Checking it keeps
    // another failure, such as a closed port, from passing as a refused certificate.
    EXPECT_TRUE(error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)
                || error.contains(QStringLiteral("verif"), Qt::CaseInsensitive))
        << error.toStdString();
    EXPECT_FALSE(store.isConnected());
}
