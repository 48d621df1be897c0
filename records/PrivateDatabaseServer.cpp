/*
 * Recognises, launches and waits for a MariaDB server whose data, socket, log and port number lie
 * in one folder. isPrivateServer compares the settings with that folder, start launches the
 * program on it, and waitUntilListening polls the port. start takes the port from its caller and
 * does not read the port file itself. It returns as soon as the process is launched, so
 * waitUntilListening has to follow before a connection can be expected to work. No state is kept
 * between calls.
 */
#include "records/PrivateDatabaseServer.h"

#include "platform/KnownFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

namespace PrivateDatabaseServer {

QString folder()
{
    return platform::knownfolders::dataHome() + QStringLiteral("/Vantrell/mariadb");
}

namespace {

// Gives 0 for a missing file, for text that is no number and for a number outside 1 to 65535, so 0
// means "no port". "3307" with a line break gives 3307 after trimming; "70000" gives 0.
unsigned keptPort(const QString& dir)
{
    QFile f(dir + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const unsigned port = QString::fromLatin1(f.readAll()).trimmed().toUInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 0;
}

QString findServer()
{
    const QStringList extra = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                               QStringLiteral("/sbin")};
    // Both places are tried for mariadbd before mysqld is looked for, so a mariadbd in /usr/sbin
    // wins over a mysqld on PATH. The second search covers only the folders in extra, which an
    // ordinary user's PATH often lacks.
    for (const QString& name : {QStringLiteral("mariadbd"), QStringLiteral("mysqld")}) {
        QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(name, extra);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace

bool isPrivateServer(const QString& host, unsigned port, const QString& dir)
{
    const QString h = host.trimmed().toLower();
    if (h != QLatin1String("127.0.0.1") && h != QLatin1String("localhost"))
        return false;
    // Without the test for 0, settings with port 0 would match a folder that has no port file. The
    // data/mysql folder holds the server's system tables, so its presence shows that the data
    // folder was initialised.
    return port != 0 && keptPort(dir) == port
           && QFileInfo(dir + QStringLiteral("/data/mysql")).isDir();
}

bool start(const QString& dir, unsigned port, QString* why)
{
    const QString server = findServer();
    if (server.isEmpty()) {
        *why = QStringLiteral("the MariaDB server program (mariadbd) is not installed");
        return false;
    }
    // The server runs as the owner of its data, as scripts/db-server started it.
    const QString user = QFileInfo(dir + QStringLiteral("/data")).owner();
    // The same options as scripts/db-server: its own data, socket and log, loopback only.
    QStringList args = {QStringLiteral("--no-defaults"),
                        QStringLiteral("--datadir=") + dir + QStringLiteral("/data"),
                        QStringLiteral("--socket=") + dir + QStringLiteral("/mysqld.sock"),
                        QStringLiteral("--pid-file=") + dir + QStringLiteral("/mysqld.pid"),
                        QStringLiteral("--port=") + QString::number(port),
                        QStringLiteral("--bind-address=127.0.0.1"),
                        QStringLiteral("--skip-name-resolve"),
                        QStringLiteral("--character-set-server=utf8mb4"),
                        QStringLiteral("--collation-server=utf8mb4_unicode_ci"),
                        QStringLiteral("--log-error=") + dir + QStringLiteral("/server.log")};
    // The owner is empty when the data folder does not exist or its owner has no name; the option
    // is then left out, not passed empty.
    if (!user.isEmpty())
        args << QStringLiteral("--user=") + user;
    // Its own temporary folder, as scripts/db-server gives it (a data folder set up by an older
    // script has none yet; without it the server falls back to /tmp).
    const QString tmp = dir + QStringLiteral("/tmp");
    if (QDir().mkpath(tmp))
        args << QStringLiteral("--tmpdir=") + tmp;
    QProcess process;
    process.setProgram(server);
    process.setArguments(args);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // True here says only that the program was launched. A server that exits soon afterwards, for
    // example because its port is taken, still counts as started.
    if (!process.startDetached(&pid)) {
        *why = QStringLiteral("%1 could not be started").arg(server);
        return false;
    }
    return true;
}

bool waitUntilListening(unsigned port, int timeoutMs)
{
    // The deadline is looked at only between attempts, so the wait can overrun by one attempt and
    // one pause, about 750 ms. A timeout of 0 returns false without trying.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        if (socket.waitForConnected(500))
            return true;
        // A refused connection fails at once, not after 500 ms; without this pause the loop would
        // spin while the server starts.
        QThread::msleep(250);
    }
    return false;
}

} // namespace PrivateDatabaseServer
