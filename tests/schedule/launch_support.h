#pragma once
// Helpers of the unattended launch tests: a configured user in the scratch home, files with
// known contents, and a scan of a whole folder tree for a marker.
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "schedule/TaskFiles.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <gtest/gtest.h>

namespace launchtest {

namespace reg = platform::registry;

// Settings of a user who has been through the first run, with the given database (a port where
// nobody listens makes the connection fail fast, and start-up goes on without records).
inline void seedConfiguredUser(const QString& dbName, const QString& host, unsigned port,
                               const QString& user, const QString& password)
{
    reg::resetForTests();
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    ASSERT_TRUE(app.WriteDatabaseSettings(dbName, host, int(port), user, password));
    ASSERT_TRUE(app.WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 1));
    reg::resetForTests();
}

// A file of size bytes, every byte the marker's bytes repeated.
inline void writeMarkedFile(const QString& path, const QByteArray& marker, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    QByteArray data;
    while (data.size() < size)
        data += marker;
    data.truncate(size);
    ASSERT_EQ(f.write(data), size);
    f.close();
}

// Files below root (recursively) whose bytes hold the marker.
inline QStringList filesHolding(const QString& root, const QByteArray& marker)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marker))
            hits << path;
    }
    return hits;
}

// The program's log (UTF-16) as text.
inline QString readLog(const QString& dataHome)
{
    QFile f(dataHome + QStringLiteral("/Vantrell/VTLOGFILE/Vantrell.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xFF\xFE"))
        bytes.remove(0, 2);
    return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
}

struct Outcome
{
    int exitCode = -1;
    QByteArray output;
};

// Starts the real program offscreen with args and waits for its end.
inline Outcome runProgram(const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* v : {"VANTRELL_DEFAULT_DB_HOST", "VANTRELL_DEFAULT_DB_PORT",
                          "VANTRELL_DEFAULT_DB_USER", "VANTRELL_DEFAULT_DB_NAME",
                          "VANTRELL_DEFAULT_DB_PASSWORD_FILE"})
        env.remove(QLatin1String(v));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VANTRELL_EXE), args);
    Outcome o;
    if (!p.waitForStarted(10000))
        return o;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(10000);
        o.output = p.readAll();
        return o;
    }
    o.output = p.readAll();
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return o;
}

} // namespace launchtest
