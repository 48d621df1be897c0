#pragma once
// A local HTTPS server for the cloud tests: its own certificate authority and a server
// certificate for 127.0.0.1 are made with the openssl command at run time, the server is
// tests/support/https_test_server.py, and the cloud client is told to trust that authority
// alone (VANTRELL_TEST_CLOUD_CA_FILE). The server logs every request and answers each API name
// with the reply the test set.
#include "records/CloudService.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cloudtest {

struct Request
{
    QString path;
    QString api;    // last path segment
    QByteArray body;
};

class HttpsServer
{
public:
    HttpsServer()
    {
        const QString d = m_dir.path() + QLatin1Char('/');
        m_ok = makeCertificates(d);
        if (!m_ok)
            return;
        setReplies(QJsonObject{});
        m_server.setProgram(QStringLiteral("python3"));
        m_server.setArguments({QStringLiteral(VANTRELL_SOURCE_DIR "/tests/support/https_test_server.py"),
                               d + QStringLiteral("server.pem"), d + QStringLiteral("server.key"),
                               d + QStringLiteral("replies.json"), d + QStringLiteral("requests.log")});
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
        if (m_ok && line.startsWith("PORT="))
            m_port = line.mid(5).trimmed().toInt();
        m_ok = m_ok && m_port > 0;
        if (m_ok)
            qputenv(CloudService::kTestCaEnv, (d + QStringLiteral("ca.pem")).toLocal8Bit());
    }

    ~HttpsServer()
    {
        qunsetenv(CloudService::kTestCaEnv);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    bool ok() const { return m_ok; }
    int port() const { return m_port; }
    QString caFile() const { return m_dir.path() + QStringLiteral("/ca.pem"); }
    QString baseUrl() const
    {
        return QStringLiteral("https://127.0.0.1:%1/api/VantrellFileIn/").arg(m_port);
    }

    // Replies by API name ("*" for any other); a value {"status":n,"body":t} sets the status.
    void setReplies(const QJsonObject& replies)
    {
        QFile f(m_dir.path() + QStringLiteral("/replies.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(replies).toJson());
    }

    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        QFile f(m_dir.path() + QStringLiteral("/requests.log"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Request r;
            r.path = o.value(QStringLiteral("path")).toString();
            r.api = r.path.section(QLatin1Char('/'), -1);
            r.body = o.value(QStringLiteral("body")).toString().toUtf8();
            out.push_back(r);
        }
        return out;
    }

    std::vector<Request> requestsFor(const QString& api) const
    {
        std::vector<Request> out;
        for (const Request& r : requests())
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

    // A certificate authority and a server certificate for 127.0.0.1 signed by it.
    static bool makeCertificates(const QString& d, const QString& prefix = QString())
    {
        QFile ext(d + prefix + QStringLiteral("server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
        ext.close();
        return runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", prefix + "ca.key",
                           "-out", prefix + "ca.pem", "-days", "2", "-subj", "/CN=Vantrell Test CA",
                           "-addext", "basicConstraints=critical,CA:TRUE",
                           "-addext", "keyUsage=critical,keyCertSign,cRLSign"}, d)
               && runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", prefix + "server.key",
                              "-out", prefix + "server.csr", "-subj", "/CN=127.0.0.1"}, d)
               && runOpenssl({"x509", "-req", "-in", prefix + "server.csr", "-CA", prefix + "ca.pem",
                              "-CAkey", prefix + "ca.key", "-CAcreateserial", "-out", prefix + "server.pem",
                              "-days", "2", "-extfile", prefix + "server.ext"}, d);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_ok = false;
    int m_port = 0;
};

} // namespace cloudtest
