// A task file is judged when its task runs, by the same rules as every other list: run as root,
// a task file that names system files and folders erases none of them, names the reason in the
// log and ends as "some items were not erased", while its ordinary paths are erased. The program
// runs in a private mount namespace with a copy of /etc bound over /etc, so the real /etc is never
// at risk.
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace launchtest;

namespace {

const QByteArray kMarker("PROTECT-AT-RUN-TIME-91c2e4-");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the program with args in a private mount namespace in which etcCopy is /etc.
Outcome runWithPrivateEtc(const QString& etcCopy, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The bind is made inside the new namespace only; when it fails, the program is not started.
    QStringList argv{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                     QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$1\" /etc && shift && exec \"$@\""), QStringLiteral("sh"),
                     etcCopy, QStringLiteral(VANTRELL_EXE)};
    argv << args;
    p.start(QStringLiteral("unshare"), argv);
    Outcome o;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(10000);
        return o;
    }
    o.output = p.readAll();
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return o;
}

TEST(TaskFileAtRunTime, SystemPathsOfATaskFileAreRefusedWithTheirReason)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root: the task runs as root in a private mount namespace";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty());
    testsupport::ScratchHome home;
    seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("nobody"),
                       QStringLiteral("pw-of-nobody"));

    // The copy of /etc that the run sees as /etc, with known contents in what the task names.
    const QString etcCopy = home.path() + QStringLiteral("/etc-copy");
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("/etc"), etcCopy});
    ASSERT_TRUE(cp.waitForFinished(60000) && cp.exitCode() == 0);
    writeMarkedFile(etcCopy + QStringLiteral("/hostname"), kMarker, 300);
    writeMarkedFile(etcCopy + QStringLiteral("/ssl/vt-marker.pem"), kMarker, 5000);
    const QByteArray hostname = readAll(etcCopy + QStringLiteral("/hostname"));
    const QStringList sslBefore = QDir(etcCopy + QStringLiteral("/ssl")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);

    const QString ordinary = home.path() + QStringLiteral("/work/ordinary.txt");
    writeMarkedFile(ordinary, kMarker, 4096);

    CVantrellFileEraserApp app;
    app.CompleteConstruction();
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(app.m_strAppFolder, QStringLiteral("changed")),
                                         {QStringLiteral("/etc/hostname"), QStringLiteral("/etc/ssl"), ordinary}));

    const Outcome o = runWithPrivateEtc(etcCopy, {QStringLiteral("$VTFST-changed")});
    EXPECT_EQ(o.exitCode, int(ScheduledLaunch::ExitSomeFailed)) << o.output.toStdString();

    EXPECT_EQ(readAll(etcCopy + QStringLiteral("/hostname")), hostname);
    EXPECT_EQ(QDir(etcCopy + QStringLiteral("/ssl")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
              sslBefore);
    EXPECT_TRUE(readAll(etcCopy + QStringLiteral("/ssl/vt-marker.pem")).startsWith(kMarker));
    EXPECT_FALSE(QFileInfo::exists(ordinary));

    // The same reason as the files page and the file-manager list give.
    const QString log = readLog(home.dataHome());
    const QString reason = LoadStringDefault(ids::kProtectedSystem);
    EXPECT_TRUE(log.contains(reason)) << log.toStdString();
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("/etc/hostname"))) {
            EXPECT_TRUE(line.contains(reason)) << line.toStdString();
        }
    }
}

} // namespace
