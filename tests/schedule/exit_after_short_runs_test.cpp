// The real program's way out: short unattended runs, one after the other, while the trace
// catalogue that start-up builds on a thread of its own still scans a temporary folder full of
// the person's files. Every run must end with the exit status of its erasure, never with a
// signal.
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace launchtest;

namespace {

const QByteArray kMarker("EXIT-RUN-MARKER-3f9a1c-");

// Whose files the temporary folder holds: the person running the tests, or, for root (whose
// own temporary files are never a person's trace), the first person with a home of their own.
uid_t personUid()
{
    if (::getuid() != 0)
        return ::getuid();
    setpwent();
    uid_t found = 0;
    while (const passwd* pw = getpwent()) {
        struct stat st {};
        if (pw->pw_uid >= 1000 && pw->pw_uid < 60000 && pw->pw_dir
            && QByteArray(pw->pw_dir).startsWith("/home/") && ::stat(pw->pw_dir, &st) == 0
            && S_ISDIR(st.st_mode)) {
            found = pw->pw_uid;
            break;
        }
    }
    endpwent();
    return found;
}

} // namespace

TEST(ExitAfterShortRuns, FiftyRunsEachEndWithTheirExitStatus)
{
    testsupport::ScratchHome home;
    seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("nobody"),
                       QStringLiteral("pw-of-nobody"));
    // 30,000 files of the person's own in $TMPDIR: the catalogue's scan of them outlasts a run.
    const QByteArray temp = qgetenv("TMPDIR");
    ASSERT_FALSE(temp.isEmpty());
    const uid_t owner = personUid();
    if (owner == 0)
        std::fprintf(stderr, "note: no person besides root here; the temporary files are root's\n");
    ASSERT_EQ(::chown(temp.constData(), owner, owner), 0);
    for (int i = 0; i < 30000; ++i) {
        const QByteArray name = temp + "/left-" + QByteArray::number(i);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << name.constData();
        ASSERT_EQ(::fchown(fd, owner, owner), 0);
        ::close(fd);
    }

    const QString work = home.path() + QStringLiteral("/work");
    const QString list = TaskFiles::ExplorerListFilePath();
    QElapsedTimer timer;
    timer.start();
    int crashed = 0;
    for (int run = 0; run < 50; ++run) {
        const QString file = work + QStringLiteral("/chosen-%1").arg(run);
        writeMarkedFile(file, kMarker, 4096);
        ASSERT_TRUE(TaskFiles::WriteListFile(list, {file}));
        const Outcome o = runProgram({QStringLiteral("2")}, 60000);
        EXPECT_EQ(o.exitCode, 0) << "run " << run << "\n" << o.output.toStdString();
        if (o.exitCode != 0)
            ++crashed;
        EXPECT_FALSE(QFile::exists(file)) << "run " << run;
        // A failing build is not worth fifty of them.
        ASSERT_LT(crashed, 5);
    }
    std::fprintf(stderr, "50 runs in %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(filesHolding(work, kMarker), QStringList());
}
