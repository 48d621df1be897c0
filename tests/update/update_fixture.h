#pragma once
// What the update tests share: a scratch home with its own registry, a local HTTPS server under
// a certificate authority made by the test, and an Ed25519 signing key pair made by the test
// (the program's own key is never needed). The server plays the update server: the product key
// points "Update Server" at it.
#include "app/RegistryKeys.h"
#include "platform/Registry.h"
#include "support/HttpsTestServer.h"
#include "support/TestSupport.h"
#include "update/AutoUpdater.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class UpdateServerFixture
{
public:
    static constexpr const char* kExeName = "VantrellTest";

    UpdateServerFixture()
    {
        platform::registry::resetForTests();
        server = std::make_unique<HttpsTestServer>();
        m_ok = server->ok() && keys.isValid() && makeKey(QStringLiteral("signing")) && makeKey(QStringLiteral("other"));
        setText(QStringLiteral("Update Server"), server->url(QStringLiteral("/")));
        setText(QStringLiteral("ExeName"), QLatin1String(kExeName));
        setText(QStringLiteral("Version"), QStringLiteral("5.0.0.8"));
    }
    ~UpdateServerFixture() { platform::registry::resetForTests(); }

    bool ok() const { return m_ok; }

    static void setText(const QString& name, const QString& value)
    {
        platform::registry::setValue(platform::registry::Root::CurrentUser, kProductKey,
                                     platform::registry::Value::fromString(name, value));
    }

    static QString path(const QString& file) { return QStringLiteral("/upgrade/%1/%2").arg(QLatin1String(kExeName), file); }

    // The raw public key of the test's signing key ("signing") or of a stranger's ("other").
    QByteArray publicKey(const QString& which = QStringLiteral("signing")) const
    {
        QFile f(keys.path() + QLatin1Char('/') + which + QStringLiteral(".pub.der"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().right(32) : QByteArray();
    }

    // An Ed25519 signature of data made with the key "signing" or "other".
    QByteArray sign(const QByteArray& data, const QString& which = QStringLiteral("signing")) const
    {
        const QString in = keys.path() + QStringLiteral("/tosign.bin");
        const QString out = keys.path() + QStringLiteral("/signature.bin");
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
            return QByteArray();
        f.close();
        if (!HttpsTestServer::runOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey", which + ".pem", "-in", in,
                                          "-out", out}, keys.path()))
            return QByteArray();
        QFile s(out);
        return s.open(QIODevice::ReadOnly) ? s.readAll() : QByteArray();
    }

    // Replies of the server: the version list, and packages with their signatures.
    void publish(const QString& list, const QJsonObject& more = QJsonObject())
    {
        QJsonObject replies = more;
        replies.insert(path(QLatin1String(kExeName) + QStringLiteral(".txt")), list);
        replies.insert(QStringLiteral("*"), QJsonObject{{"status", 404}, {"body", "Not Found"}});
        server->setReplies(replies);
    }

    static QJsonObject binary(const QByteArray& data)
    {
        return QJsonObject{{"base64", QString::fromLatin1(data.toBase64())}};
    }

    // The list offering 5.0.0.9 as file, the package and its signature by signer.
    void publishPackage(const QString& file, const QByteArray& data,
                        const QString& signer = QStringLiteral("signing"), QJsonObject packageReply = QJsonObject())
    {
        if (packageReply.isEmpty())
            packageReply = binary(data);
        else
            packageReply.insert(QStringLiteral("base64"), QString::fromLatin1(data.toBase64()));
        publish(QStringLiteral("5.0.0.9 %1\n").arg(file),
                QJsonObject{{path(file), packageReply}, {path(file + QStringLiteral(".sig")), binary(sign(data, signer))}});
    }

    // The folder below which the downloads' private folders are made.
    static QString downloadRoot()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Vantrell");
    }
    // Every file left below the download root.
    static QStringList filesLeft()
    {
        QStringList out;
        const QDir root(downloadRoot());
        for (const QString& d : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            for (const QString& f : QDir(root.filePath(d)).entryList(QDir::Files | QDir::Hidden))
                out << d + QLatin1Char('/') + f;
        return out;
    }

    // Writes a fake installer that records its argument vector, one argument a line.
    static QString writeRecordingInstaller(const QString& folder, const QString& recordFile)
    {
        const QString script = folder + QStringLiteral("/fake-installer");
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part'\nmv '%1.part' '%1'\n")
                    .arg(recordFile)
                    .toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return script;
    }

    // The arguments the fake installer recorded (waits for them up to 20 s).
    static QStringList waitForRecord(const QString& recordFile)
    {
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(recordFile) && t.elapsed() < 20000)
            QThread::msleep(50);
        QFile f(recordFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    ScratchHome home;
    std::unique_ptr<HttpsTestServer> server;
    QTemporaryDir keys;

private:
    bool makeKey(const QString& name)
    {
        return HttpsTestServer::runOpenssl({"genpkey", "-algorithm", "ed25519", "-out", name + ".pem"}, keys.path())
               && HttpsTestServer::runOpenssl({"pkey", "-in", name + ".pem", "-pubout", "-outform", "DER", "-out",
                                               name + ".pub.der"}, keys.path());
    }

    bool m_ok = false;
};

} // namespace testsupport
