// The whole catalogue build (every scanner and the system traces) on a large Windows installation:
// five profiles with every other-application and peer-to-peer program installed, 10,000 keys
// below SOFTWARE\Classes and 25,000 files below Windows\Microsoft.NET. The build runs at start-up,
// so it must stay well under a second; the time is printed for the record.
#include "other_fixture.h"
#include "platform/InstallationView.h"
#include "support/Sanitizers.h"
#include "traces/TraceCatalogueBuilder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(OtherCatalogueBench, LargeInstallationBuildsUnderASecond)
{
    QTemporaryDir dir;
    QString root = dir.path() + "/win";
    // VANTRELL_BENCH_FIXTURE names a folder that keeps the installation between runs.
    const QString kept = qEnvironmentVariable("VANTRELL_BENCH_FIXTURE");
    if (!kept.isEmpty())
        root = kept;
    if (kept.isEmpty() || !QFileInfo::exists(root + "/Windows/System32/config/SOFTWARE")) {
        // Under AddressSanitizer a tenth of the classes and files: libhivex grows the hive it
        // writes by one realloc per page, a new mapping and a whole copy each under the
        // sanitizer's allocator, which makes writing the full hives take many minutes there.
        const int scale = testsupport::kSanitizerBuild ? 10 : 1;
        ASSERT_TRUE(otherfixture::write(root, otherfixture::Size{6, 10000 / scale, 25000 / scale}));
    }

    // The best of three builds, in the processor time of this thread (what the build itself
    // costs; on a shared machine the wall time also counts the other processes' turns, so it is
    // printed beside it).
    qint64 best = -1;
    qint64 bestWall = -1;
    size_t nodes = 0;
    auto cpuMs = [] {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    qint64 open = -1;
    for (int run = 0; run < 3; ++run) {
        // Opening the installation (reading its hives) is timed apart: it happens once, the
        // build at every start.
        QElapsedTimer opening;
        opening.start();
        QString error;
        std::shared_ptr<const platform::InstallationView> view = platform::windowsInstallation(root, &error);
        ASSERT_TRUE(view) << error.toStdString();
        open = open < 0 ? opening.elapsed() : std::min(open, opening.elapsed());
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = cpuMs();
        TraceCatalogueOptions options;
        options.linuxDesktop = false;
        TraceCatalogue catalogue(view, options);
        catalogue.BuildTraceCatalogue();
        const qint64 ms = cpuMs() - cpuStart;
        best = best < 0 ? ms : std::min(best, ms);
        bestWall = bestWall < 0 ? timer.elapsed() : std::min(bestWall, timer.elapsed());
        nodes = catalogue.lists.TraceCatalogueList.size();
        ASSERT_EQ(catalogue.lists.UserProfiles.size(), 5u);
    }
    std::printf("catalogue build: %lld ms processor time, %lld ms wall time, %zu nodes (opening the installation: %lld ms)\n",
                static_cast<long long>(best), static_cast<long long>(bestWall), nodes, static_cast<long long>(open));
    RecordProperty("build_cpu_ms", static_cast<int>(best));
    RecordProperty("build_wall_ms", static_cast<int>(bestWall));
    // The bound is the normal build's: the sanitizer's checks slow the build down several times.
    if (!testsupport::kSanitizerBuild) {
        EXPECT_LT(best, 1000);
    }
}

} // namespace
