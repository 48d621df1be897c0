#pragma once
// A local HTTPS server for the tests of the HTTPS client and of its users (the cloud client):
// a certificate for 127.0.0.1 is made with the openssl command at run time, either signed by a
// certificate authority of the test's own (which the HTTPS client is then told to trust, through
// platform::https::kExtraCaEnv, for the life of the server) or self-signed (trusted by nobody).
// The server is tests/support/https_test_server.py: it logs every request and answers each path
// with the reply the test set; it also answers over plain HTTP on a second port.
#include "platform/Https.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

struct HttpsRequest
{
    QString scheme;   // "https", or "http" for the plain port
    QString method;
    QString path;
    QString api;      // last path segment
    QByteArray body;
};

class HttpsTestServer
{
public:
    enum class Certificate { FromTestCa, SelfSigned };

    explicit HttpsTestServer(Certificate certificate = Certificate::FromTestCa)
    {
        const QString d = m_dir.path() + QLatin1Char('/');
        m_ok = certificate == Certificate::FromTestCa ? makeCertificates(d) : makeSelfSigned(d);
        if (!m_ok)
            return;
        setReplies(QJsonObject{});
        m_server.setProgram(QStringLiteral("python3"));
        m_server.setArguments({QStringLiteral(VANTRELL_SOURCE_DIR "/tests/support/https_test_server.py"),
                               d + QStringLiteral("server.pem"), d + QStringLiteral("server.key"),
                               d + QStringLiteral("replies.json"), d + QStringLiteral("requests.log")});
        // Its error output goes straight to ours: a pipe nobody reads could fill and block it.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start();
        m_ok = m_server.waitForStarted(10000);
        QByteArray line;
        while (m_ok && !line.contains('\n')) {
            if (!m_server.waitForReadyRead(10000)) {
                m_ok = false;
                break;
            }
            line += m_server.readAllStandardOutput();
        }
        // "PORT=<https> PLAIN=<http>"
        const QList<QByteArray> fields = line.trimmed().split(' ');
        for (const QByteArray& f : fields) {
            if (f.startsWith("PORT="))
                m_port = f.mid(5).toInt();
            else if (f.startsWith("PLAIN="))
                m_plainPort = f.mid(6).toInt();
        }
        m_ok = m_ok && m_port > 0 && m_plainPort > 0;
        if (m_ok && certificate == Certificate::FromTestCa) {
            qputenv(platform::https::kExtraCaEnv, caFile().toLocal8Bit());
            m_trusted = true;
        }
    }

    ~HttpsTestServer()
    {
        if (m_trusted)
            qunsetenv(platform::https::kExtraCaEnv);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    bool ok() const { return m_ok; }
    int port() const { return m_port; }
    int plainPort() const { return m_plainPort; }
    QString caFile() const { return m_dir.path() + QStringLiteral("/ca.pem"); }
    // path begins with "/".
    QString url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QString plainUrl(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_plainPort).arg(path);
    }

    // Replies by whole path or API name ("*" for any other); see https_test_server.py for the
    // forms a reply can take.
    void setReplies(const QJsonObject& replies)
    {
        QFile f(m_dir.path() + QStringLiteral("/replies.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(replies).toJson());
    }

    std::vector<HttpsRequest> requests() const
    {
        std::vector<HttpsRequest> out;
        QFile f(m_dir.path() + QStringLiteral("/requests.log"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            HttpsRequest r;
            r.scheme = o.value(QStringLiteral("scheme")).toString();
            r.method = o.value(QStringLiteral("method")).toString();
            r.path = o.value(QStringLiteral("path")).toString();
            r.api = r.path.section(QLatin1Char('/'), -1);
            r.body = o.value(QStringLiteral("body")).toString().toUtf8();
            out.push_back(r);
        }
        return out;
    }

    std::vector<HttpsRequest> requestsFor(const QString& api) const
    {
        std::vector<HttpsRequest> out;
        for (const HttpsRequest& r : requests())
            if (r.api == api)
                out.push_back(r);
        return out;
    }

    void clearRequests() { QFile::remove(m_dir.path() + QStringLiteral("/requests.log")); }

    static bool runOpenssl(const QStringList& args, const QString& dir)
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << args.join(QLatin1Char(' ')).toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    // A certificate authority (ca.pem) and a server certificate for 127.0.0.1 signed by it.
    static bool makeCertificates(const QString& d, const QString& prefix = QString())
    {
        return writeServerExtensions(d + prefix + QStringLiteral("server.ext"))
               && runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", prefix + "ca.key",
                              "-out", prefix + "ca.pem", "-days", "2", "-subj", "/CN=Vantrell Test CA",
                              "-addext", "basicConstraints=critical,CA:TRUE",
                              "-addext", "keyUsage=critical,keyCertSign,cRLSign"}, d)
               && runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", prefix + "server.key",
                              "-out", prefix + "server.csr", "-subj", "/CN=127.0.0.1"}, d)
               && runOpenssl({"x509", "-req", "-in", prefix + "server.csr", "-CA", prefix + "ca.pem",
                              "-CAkey", prefix + "ca.key", "-CAcreateserial", "-out", prefix + "server.pem",
                              "-days", "2", "-extfile", prefix + "server.ext"}, d);
    }

    // A server certificate for 127.0.0.1 that signs itself: right name, nobody vouches for it.
    static bool makeSelfSigned(const QString& d)
    {
        return runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key",
                           "-out", "server.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                           "-addext", "subjectAltName=IP:127.0.0.1"}, d);
    }

private:
    static bool writeServerExtensions(const QString& path)
    {
        QFile ext(path);
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
        return true;
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_ok = false;
    bool m_trusted = false;
    int m_port = 0;
    int m_plainPort = 0;
};

} // namespace testsupport
