// The start-up step that builds the catalogue returns at once (the build runs on a thread of its
// own, so the main window does not wait), and on this desktop the build is done well within a
// second. The time of a large Windows installation (five profiles, a 25,000-file Microsoft.NET
// tree) is measured and reported.
#include "ui/SubsystemStartup.h"
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "support/FakeInstallation.h"
#include "support/Sanitizers.h"
#include "traces/TraceCatalogueService.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

TEST(CatalogueStartup, TheStepReturnsAtOnceAndTheBuildIsQuick)
{
    initResources();
    QTemporaryDir dir;
    CVantrellFileEraserApp& app = theApp();
    app.m_strAppFolder = dir.path() + "/";
    StartupServices services;
    InstallTraceStartupServices(services);
    ASSERT_TRUE(services.buildTraceCatalogue);

    QElapsedTimer timer;
    timer.start();
    services.buildTraceCatalogue(app);
    const qint64 step = timer.elapsed();
    const std::shared_ptr<TraceCatalogue> catalogue = WaitForTraceCatalogue();
    ASSERT_TRUE(catalogue);
    const qint64 build = TraceCatalogueBuildMilliseconds();
    std::cout << "start-up step " << step << " ms, catalogue of this desktop built in " << build << " ms\n";
    RecordProperty("desktop_build_ms", int(build));
    EXPECT_LT(step, 100) << "the start-up step waited for the build";
    EXPECT_GE(build, 0);
    // The bound on the build's time is the normal build's: the sanitizer's checks slow it down
    // several times. The start-up step returns at once in every build.
    if (!testsupport::kSanitizerBuild) {
        EXPECT_LT(build, 1000);
    }
    EXPECT_FALSE(catalogue->lists.TraceCatalogueList.empty());
    EXPECT_TRUE(QFile::exists(dir.path() + "/Setting"));
}

TEST(CatalogueStartup, LargeWindowsInstallationIsMeasured)
{
    initResources();
    QTemporaryDir dir;
    auto inst = std::make_shared<FakeInstallation>(dir.path() + "/c");
    const QString list = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    for (int k = 0; k < 5; ++k) {
        const QString name = QStringLiteral("user%1").arg(k);
        const QString sid = QStringLiteral("S-1-5-21-9-%1").arg(1001 + k);
        inst->addProfile(name, sid);
        inst->addValue(platform::RegRoot::LocalMachine, list + sid, "ProfileImagePath", 2, "C:\\Users\\" + name);
    }
    for (int i = 0; i < 25000; ++i)
        inst->writeFile(QStringLiteral("C:\\Windows\\Microsoft.NET\\Framework64\\v%1\\d%2\\f%3.%4")
                            .arg(i / 5000).arg((i / 100) % 50).arg(i).arg(i % 10 == 0 ? "log" : "dll"));
    TraceCatalogueOptions options;
    options.linuxDesktop = false;
    TraceCatalogue catalogue(inst, options);
    QElapsedTimer timer;
    timer.start();
    catalogue.BuildTraceCatalogue();
    const qint64 ms = timer.elapsed();
    std::cout << "catalogue of a Windows installation with 5 profiles and 25,000 .NET files built in " << ms
              << " ms\n";
    RecordProperty("windows_build_ms", int(ms));
    ASSERT_EQ(catalogue.lists.UserProfiles.size(), 5u);
    int dotNetLogs = 0;
    for (const TraceItem& t : catalogue.lists.TraceCatalogueList)
        if (t.id == 623000 && t.paths)
            dotNetLogs = t.paths->size();
    EXPECT_EQ(dotNetLogs, 2500);
}

} // namespace
