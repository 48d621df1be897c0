// From a checked trace's paths to what a run erases: registry traces of a Windows installation
// go from that installation's hive (read back with hivexml) while what no checked leaf names
// stays, and without the installation opened for writing no registry job is queued at all; a
// trace file that does not exist is not queued (it would be reported as a failed erasure).
#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/AppRunSettings.h"
#include "support/ControlledRun.h"
#include "support/HiveWriter.h"
#include "support/RunWorker.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Checks how checked catalogue items turn into erase jobs, with scratch folders and hives in place
// of real data. One test goes the whole way: it builds the catalogue, checks a single registry
// leaf, queues it, runs the worker and reads the hive back. The other two stop at the queue or at
// the list of mapped paths and erase nothing. The tests that queue share the application object
// and its erase list, so they empty that list when done.
static void initResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stands outside the
    // anonymous one.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// The id of the one catalogue leaf that selectionOf checks; it must match the key that SetUp
// writes to the user's hive.
constexpr int kRunMru = 615000;
const QString kSid = QStringLiteral("S-1-5-21-10-20-30-1001");
const QString kRunMruKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU");

class RegistryTraceRun : public ::testing::Test
{
protected:
    // Writes the three hives afresh for each test, as every test gets its own fixture and folder.
    // A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        initResources();
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.path();
        const QString config = root + "/Windows/System32/config";
        ntuser = root + "/Users/alice/NTUSER.DAT";
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QDir().mkpath(root + "/Users/alice/AppData/Roaming"));
        ASSERT_TRUE(QDir().mkpath(root + "/Users/alice/AppData/Local"));
        using testsupport::HiveValue;
        ASSERT_TRUE(testsupport::writeHive(config + "/SOFTWARE", {
            {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
            {"Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + kSid,
             {HiveValue::sz("ProfileImagePath", "C:\\Users\\alice", 2)}},
        }));
        ASSERT_TRUE(testsupport::writeHive(config + "/SYSTEM", {
            {"Select", {HiveValue::dword("Current", 1)}},
            {"ControlSet001\\Control", {}},
        }));
        // One key to lose and one to keep. The test later searches the hive for the texts
        // secret-run-command and kept-value, so these strings must stay in step with it.
        ASSERT_TRUE(testsupport::writeHive(ntuser, {
            {kRunMruKey, {HiveValue::sz("a", "secret-run-command\\1"), HiveValue::sz("MRUList", "a")}},
            {"Software\\Vendor\\Kept", {HiveValue::sz("Setting", "kept-value")}},
        }));
    }

    // The catalogue of the installation with only the Run MRU leaf checked.
    TraceItemList selectionOf(const TraceCatalogue& catalogue)
    {
        TraceItemList selection = catalogue.lists.TraceCatalogueList;
        // Each item is set, the unchecked ones too, so no state from building the catalogue is
        // left in the selection.
        for (TraceItem& t : selection)
            t.checkState = t.id == kRunMru ? TraceChecked : TraceUnchecked;
        return selection;
    }

    QTemporaryDir dir;
    // Set by SetUp and read again after the run to see what the hive still holds.
    QString ntuser;
};

TEST_F(RegistryTraceRun, TheCheckedKeyGoesFromTheInstallationsHiveAndNothingElse)
{
    QString error;
    std::shared_ptr<platform::InstallationView> view = platform::windowsInstallation(dir.path(), &error);
    ASSERT_TRUE(view) << error.toStdString();
    TraceCatalogueOptions options;
    options.linuxDesktop = false;
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();
    const TraceItemList selection = selectionOf(catalogue);

    CVantrellFileEraserApp& app = testsupport::appReadyForTraceRun();

    // Read-only (the catalogue's view alone): registry paths are never queued.
    EXPECT_EQ(QueueCheckedTraces(app.JobTarget(), selection, *view, false), 0);
    EXPECT_TRUE(app.EraseList().isEmpty());

    // The same selection as before, now with the view handed over as the registry target as well:
    // this argument alone turns 0 queued jobs into 1.
    ASSERT_EQ(QueueCheckedTraces(app.JobTarget(), selection, *view, false, view), 1);
    QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFrom(app.EraseList());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].nKind, EraseKindRegistry);
    // Take the settings after queueing and before the list is freed: they must carry the view
    // given to the queue, and the application must hold no registry target once FreeEraseItemList
    // has run.
    ErasureWorker::Settings settings = testsupport::appRunSettings(app);
    EXPECT_EQ(settings.registryInstallation, view);
    settings.nMode = EraseMode::Traces;
    NullRunRecorder recorder;
    testsupport::ControlledRun run;
    run.start(jobs, settings, recorder);
    ErasureWorker& worker = run.worker();
    app.FreeEraseItemList();
    EXPECT_FALSE(app.m_traceRegistryTarget);
    EXPECT_EQ(worker.outcome().failed, 0);

    const QString xml = testsupport::hivexml(ntuser);
    // Without this check an unreadable hive would pass the next two expectations, since an empty
    // text contains neither the secret nor the key.
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_FALSE(xml.contains("secret-run-command")) << qPrintable(xml);
    EXPECT_FALSE(xml.contains("name=\"RunMRU\""));
    EXPECT_TRUE(xml.contains("kept-value"));
    // The parent key must survive, so the erasure takes RunMRU itself and does not climb to
    // Explorer.
    EXPECT_TRUE(xml.contains("name=\"Explorer\""));
}

// The journal is cleared only by root and the systemd-journal group: for anyone else its item is
// not available (as a program that is not installed), says why, and a run never queues it, even
// when a saved selection checks it.
TEST(SystemLogsItem, NotAvailableToWhoCannotClearTheJournal)
{
    initResources();
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/alice";
    ASSERT_TRUE(QDir().mkpath(home));
    const auto view = testsupport::scratchLinuxDesktop(dir.path() + "/scratch", dir.path() + "/home", home, 4242);
    ASSERT_TRUE(view);
    // Both rounds run the same steps and differ only in canClearSystemLogs, so a different result
    // can come from nothing else.
    for (const int can : {0, 1}) {
        TraceCatalogueOptions options;
        options.linux.machineRoot = dir.path() + "/scratch/machine";
        // Temporary files are looked for in the test's own folder instead of the machine's.
        options.linux.tempFolders = {dir.path() + "/tmp"};
        options.linux.volumeTrash = false;
        options.linux.canClearSystemLogs = can;
        TraceCatalogue catalogue(view, options);
        catalogue.BuildTraceCatalogue();
        TraceItemList selection = catalogue.lists.TraceCatalogueList;
        // Points into selection, so the list must not grow or shrink while the pointer is in use.
        const TraceItem* journal = nullptr;
        for (TraceItem& t : selection) {
            t.checkState = TraceChecked;
            if (t.id == 617000)
                journal = &t;
        }
        // Guards the two reads through the pointer below, should the catalogue have no item
        // 617000.
        ASSERT_NE(journal, nullptr);
        EXPECT_EQ(journal->found, can);
        EXPECT_EQ(journal->note, can ? QString() : LanguageTexts::system().text(ids::kSystemLogsNotAvailable));
        CVantrellFileEraserApp& app = testsupport::appReadyForTraceRun();
        // The returned count is not used, because the other checked items may queue jobs too; the
        // list is searched for the journal's job instead.
        QueueCheckedTraces(app.JobTarget(), selection, *view, true);
        bool queued = false;
        for (const EraseItemNode* n = app.EraseList().head(); n; n = n->pNext)
            queued = queued || n->strPath.endsWith("#SYSEVENT");
        // Nothing is run here: the jobs are dropped, so the real journal stays untouched and the
        // next round starts without them.
        app.EraseList().clear();
        EXPECT_EQ(queued, can == 1) << can;
    }
}

TEST(TracePathMapping, OnlyWhatExistsOnThisDesktopBecomesAJob)
{
    initResources();
    QTemporaryDir dir;
    const QString present = dir.path() + "/recently-used.xbel";
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<xbel/>");
    f.close();
    // Made as a folder, to see a plain folder path turn into a pattern for its contents.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/thumbnails"));

    TracePathList paths;
    paths.append(present, 0, QString());
    paths.append(dir.path() + "/Trash/directorysizes", 0, QString());   // never made
    paths.append(dir.path() + "/thumbnails", 0, QString());
    paths.append(dir.path() + "/gone/*", 0, QString());
    // The only entry with a root key, which makes it a registry path.
    paths.append(QString(), 0x80000001u, "Software\\Trace\\*");
    const auto view = platform::linuxDesktop();
    const auto host = HostTracePaths(*view, paths, true, true);
    QStringList out;
    // Keys get a prefix so that a registry path that slipped through would be readable in the
    // failure message.
    for (const TracePath* p = host->head(); p; p = p->next)
        out << (p->rootKey ? "key " + p->keyPath : p->filePath);
    EXPECT_EQ(out, (QStringList{present, dir.path() + "/thumbnails/*", dir.path() + "/gone/*"}));
}

} // namespace
