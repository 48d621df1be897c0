// The scheduled "EraseTraces" task: it waits for the catalogue that start-up builds and queues
// the checked traces of the selection as it is saved at the time of the run, and nothing else.
#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "schedule/ScheduledLaunch.h"
#include "traces/TraceCatalogueService.h"
#include "support/TestSupport.h"
#include "ui/InterfaceLanguage.h"
#include "ui/ScheduleWipingWizard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

using testsupport::writeFile;

namespace {

QStringList queuedPaths(CVantrellFileEraserApp& app)
{
    QStringList out;
    for (const EraseItemNode* n = app.EraseList().head(); n; n = n->pNext)
        out << n->strPath;
    return out;
}

TEST(ScheduledTraces, TheTaskErasesTheSelectionAsSavedAtItsRun)
{
    initResources();
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/alice";
    writeFile(dir.path() + "/passwd", QStringLiteral("alice:x:4242:4242::%1:/bin/sh\n").arg(home).toUtf8());
    writeFile(home + "/.local/share/Trash/files/old.txt");
    writeFile(home + "/.local/share/Trash/info/old.txt.trashinfo");
    writeFile(home + "/.local/share/recently-used.xbel");
    writeFile(home + "/Documents/keep.txt");

    platform::LinuxDesktopOptions viewOptions;
    viewOptions.passwdFile = dir.path() + "/passwd";
    viewOptions.uid = 4242;
    viewOptions.homeBases = {dir.path() + "/home"};
    viewOptions.machineRoot = dir.path() + "/machine";
    TraceCatalogueOptions options;
    options.settingPath = dir.path() + "/Setting";
    options.linux.tempFolders = {dir.path() + "/tmp"};
    options.linux.machineRoot = dir.path() + "/machine";
    options.linux.volumeTrash = false;
    auto catalogue = std::make_shared<TraceCatalogue>(
        std::shared_ptr<const platform::InstallationView>(platform::linuxDesktop(viewOptions)), options);
    StartTraceCatalogueBuild(catalogue);
    ScheduledLaunch::SetTraceSelectionQueuer([](const ScheduledLaunch::Context& c) { return QueueSavedTraceSelection(c.jobs(), InterfaceTexts()); });

    CVantrellFileEraserApp& app = theApp();
    const ScheduledLaunch::Context launch = CScheduleWipingWizard::LaunchContext(app);
    const QStringList task = {QStringLiteral("vantrell"), QStringLiteral("$VTFST-EraseTraces")};

    // The first run writes the defaults: recent documents checked, the recycle bin not.
    app.EraseList().clear();
    EXPECT_EQ(ScheduledLaunch::ParseScheduledCommandLine(launch, task), ScheduledLaunch::ScheduledArgument::Filled);
    QStringList paths = queuedPaths(app);
    EXPECT_TRUE(paths.contains(home + "/.local/share/recently-used.xbel")) << paths.join('\n').toStdString();
    EXPECT_FALSE(paths.contains(home + "/.local/share/Trash/files")) << paths.join('\n').toStdString();
    ASSERT_TRUE(QFile::exists(options.settingPath));

    // The user saves another selection: only the recycle bin.
    TraceItemList saved = WaitForTraceCatalogue()->lists.TraceCatalogueList;
    for (TraceItem& t : saved)
        t.checkState = t.id == 601000 ? TraceChecked : TraceUnchecked;
    ASSERT_TRUE(tracesetting::write(options.settingPath, tracesetting::recordsOf(saved)));

    app.EraseList().clear();
    EXPECT_EQ(ScheduledLaunch::ParseScheduledCommandLine(launch, task), ScheduledLaunch::ScheduledArgument::Filled);
    paths = queuedPaths(app);
    paths.sort();
    // Each trash folder is one job that the run walks and empties.
    EXPECT_EQ(paths, (QStringList{home + "/.local/share/Trash/files", home + "/.local/share/Trash/info"}));
    app.EraseList().clear();

    // A saved selection that is a link to a file of someone else's choosing is refused, and says
    // why: nothing is queued, the defaults are not written over it.
    const QString elsewhere = dir.path() + "/elsewhere";
    ASSERT_TRUE(QFile::rename(options.settingPath, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, options.settingPath));
    QString refusal;
    EXPECT_EQ(QueueSavedTraceSelection(app.JobTarget(), InterfaceTexts(), &refusal), -1);
    EXPECT_TRUE(app.EraseList().isEmpty());
    EXPECT_TRUE(refusal.contains(options.settingPath) && refusal.contains("symbolic link")) << refusal.toStdString();
    EXPECT_TRUE(QFileInfo(options.settingPath).isSymLink());
    ScheduledLaunch::SetTraceSelectionQueuer([](const ScheduledLaunch::Context& c) { return QueueSavedTraceSelection(c.jobs(), InterfaceTexts()) < 0 ? -1 : 0; });
    EXPECT_EQ(ScheduledLaunch::ParseScheduledCommandLine(launch, task), ScheduledLaunch::ScheduledArgument::Refused);
    EXPECT_TRUE(app.EraseList().isEmpty());
}

// What the scheduled traces start scans, from its command line: the last choice given counts; a
// "--scan-windows" without its folder is malformed (the start then runs nothing).
TEST(ScheduledTraces, TheScanOptionOfTheStart)
{
    struct Case
    {
        QStringList args;
        std::optional<QString> chosen;
        bool malformed;
    };
    const QString task = QStringLiteral("$VTFST-EraseTraces");
    const Case cases[] = {
        {{task}, std::nullopt, false},
        {{task, "--scan-desktop"}, QString(), false},
        {{task, "--scan-windows", "/mnt/win"}, QStringLiteral("/mnt/win"), false},
        {{"--scan-windows=/mnt/a b", task}, QStringLiteral("/mnt/a b"), false},
        {{task, "--scan-windows", "/mnt/win", "--scan-desktop"}, QString(), false},
        {{task, "--scan-desktop", "--scan-windows=/mnt/win"}, QStringLiteral("/mnt/win"), false},
        {{task, "--scan-windows"}, std::nullopt, true},
        {{task, "--scan-windows="}, std::nullopt, true},
        {{task, "--scan-windows", "--scan-desktop"}, std::nullopt, true},
        {{task, "--scan-window", "/mnt/win"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        bool malformed = !c.malformed;
        EXPECT_EQ(TraceInstallationOption(c.args, &malformed), c.chosen) << c.args.join(' ').toStdString();
        EXPECT_EQ(malformed, c.malformed) << c.args.join(' ').toStdString();
    }
}

} // namespace
