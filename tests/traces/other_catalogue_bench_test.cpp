// The whole catalogue build (every scanner and the system traces) on a large Windows installation:
// five profiles with every other-application and peer-to-peer program installed, 10,000 keys
// below SOFTWARE\Classes and 25,000 files below Windows\Microsoft.NET. The build runs at start-up,
// so it must stay well under a second; the time is printed for the record.
#include "other_fixture.h"
#include "platform/InstallationView.h"
#include "traces/TraceCatalogueBuilder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(OtherCatalogueBench, LargeInstallationBuildsUnderASecond)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/win";
    ASSERT_TRUE(otherfixture::write(root, otherfixture::Size{6, 10000, 25000}));

    // The best of three builds: the machine's other work must not decide the figure.
    qint64 best = -1;
    size_t nodes = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        std::shared_ptr<const platform::InstallationView> view = platform::windowsInstallation(root, &error);
        ASSERT_TRUE(view) << error.toStdString();
        TraceCatalogueOptions options;
        options.linuxDesktop = false;
        TraceCatalogue catalogue(view, options);
        catalogue.BuildTraceCatalogue();
        const qint64 ms = timer.elapsed();
        best = best < 0 ? ms : std::min(best, ms);
        nodes = catalogue.lists.TraceCatalogueList.size();
        ASSERT_EQ(catalogue.lists.UserProfiles.size(), 5u);
    }
    std::printf("catalogue build: %lld ms for %zu nodes\n", static_cast<long long>(best), nodes);
    RecordProperty("build_ms", static_cast<int>(best));
    EXPECT_LT(best, 1000);
}

} // namespace
