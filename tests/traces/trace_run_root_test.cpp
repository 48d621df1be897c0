// A trace run of the system traces, end to end, as a user of this desktop: a scratch home on a
// real ext4 volume with a filled Trash, thumbnail cache, recent-documents file and temporary
// files of the user (and of other people). The catalogue is built for the home, every system
// trace is checked, the erase jobs go through the erasure worker. Afterwards the user's traces
// are gone, everything else in the home and the other people's temporary files are
// byte-identical, and no byte of the trashed files is left anywhere on the volume.

#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "platform/EventLog.h"
#include "support/AppRunSettings.h"
#include "support/ControlledRun.h"
#include "support/LoopVolume.h"
#include "support/RunWorker.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr uint32_t kUser = 4242;
constexpr uint32_t kOther = 4243;
const QByteArray kTrashMarker = QByteArrayLiteral("VT-TRASHED-SECRET-5d1e");

QByteArray filled(const QByteArray& tag, int size)
{
    QByteArray b;
    while (b.size() < size)
        b += tag;
    b.truncate(size);
    return b;
}

void put(const QString& path, const QByteArray& data, uint32_t owner)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
    f.close();
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, owner), 0);
}

TEST(TraceRun, SystemTracesOfTheUserAreErasedAndNothingElse)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    initResources();
    testsupport::LoopVolume volume(qint64(64) << 20);
    ASSERT_TRUE(volume.attach());
    ASSERT_TRUE(volume.mkfs(volume.device()));
    ASSERT_TRUE(volume.mount(volume.device()));
    const QString top = volume.mountPoint();
    const QString home = top + "/home/alice";
    const QString tmp = top + "/tmp";
    const QString data = home + "/.local/share";

    // The user's traces.
    const QString trashed = data + "/Trash/files/budget.ods";
    put(trashed, filled(kTrashMarker, 256 * 1024), kUser);
    put(data + "/Trash/files/old/notes.txt", filled(kTrashMarker + "-2", 8192), kUser);
    put(data + "/Trash/info/budget.ods.trashinfo", "[Trash Info]\nPath=/home/alice/budget.ods\n", kUser);
    put(home + "/.cache/thumbnails/normal/0a1b2c.png", filled("PNG-THUMB", 5000), kUser);
    put(data + "/recently-used.xbel", "<xbel><bookmark href=\"file:///secret.pdf\"/></xbel>", kUser);
    put(home + "/.cache/fontconfig/abc-le64.cache-7", filled("FC", 3000), kUser);
    put(tmp + "/alice-session.txt", filled("ALICE-TMP", 3000), kUser);
    put(tmp + "/alice-folder/inner.bin", filled("ALICE-TMP-INNER", 3000), kUser);
    ASSERT_EQ(::lchown(QFile::encodeName(tmp + "/alice-folder").constData(), kUser, kUser), 0);
    // What must stay: the rest of the home, and what others own in the temporary folder.
    put(home + "/Documents/report.odt", filled("KEEP-DOC", 20000), kUser);
    put(home + "/.config/app/settings.ini", "[a]\nb=c\n", kUser);
    put(home + "/.cache/other-app/blob", filled("KEEP-CACHE", 7000), kUser);
    put(tmp + "/bob-file.txt", filled("BOB-TMP", 3000), kOther);
    put(tmp + "/root-file.txt", filled("ROOT-TMP", 3000), 0);
    put(tmp + "/.X11-unix/X0-placeholder", "x", kUser);
    ASSERT_EQ(::lchown(QFile::encodeName(tmp + "/.X11-unix").constData(), kUser, kUser), 0);
    ASSERT_TRUE(QFile::link(home + "/Documents/report.odt", tmp + "/alice-link"));
    ASSERT_EQ(::lchown(QFile::encodeName(tmp + "/alice-link").constData(), kUser, kUser), 0);
    ::sync();
    ASSERT_NE(volume.readImage().indexOf(kTrashMarker), -1) << "the trashed content never reached the volume";

    const std::map<QString, QByteArray> before = testsupport::treeSnapshot(top);

    QTemporaryDir scratch;
    const QString passwd = scratch.filePath("passwd");
    put(passwd, QStringLiteral("alice:x:%1:%1::%2:/bin/sh\nbob:x:%3:%3::/nonexistent:/bin/sh\n")
                    .arg(kUser).arg(home).arg(kOther).toUtf8(), 0);
    platform::LinuxDesktopOptions viewOptions;
    viewOptions.passwdFile = passwd;
    viewOptions.uid = kUser;
    viewOptions.homeBases = {top + "/home"};
    viewOptions.machineRoot = scratch.filePath("machine");
    std::shared_ptr<const platform::InstallationView> view = platform::linuxDesktop(viewOptions);

    TraceCatalogueOptions options;
    options.settingPath = scratch.filePath("Setting");
    options.linux.tempFolders = {tmp};
    options.linux.machineRoot = scratch.filePath("machine");
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();
    ASSERT_EQ(catalogue.lists.UserProfiles.size(), 1u);

    // Every system trace checked, nothing else (the Recycle Bin too, which the defaults leave out).
    TraceItemList selection = catalogue.lists.TraceSettingsList;
    for (TraceItem& t : selection)
        t.checkState = t.parentId == traceids::kSystemTraces ? TraceChecked : TraceUnchecked;

    CVantrellFileEraserApp& app = testsupport::appReadyForTraceRun();
    EXPECT_GT(QueueCheckedTraces(app.JobTarget(), selection, *view, true), 0);
    QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFrom(theApp().EraseList());
    int journalJobs = 0;
    for (const ErasureWorker::Job& j : jobs) {
        if (j.strPath.endsWith("#SYSEVENT")) {
            ++journalJobs;
            continue;
        }
        EXPECT_TRUE(j.strPath.startsWith(home + "/") || j.strPath.startsWith(tmp + "/"))
            << "a job outside the user's traces: " << j.strPath.toStdString();
    }
    EXPECT_EQ(journalJobs, 1) << "the event log item clears the journal once";
    // This machine's journal is not the test's to clear.
    platform::eventlog::setJournalctlProgramForTests("/bin/true");

    ErasureWorker::Settings settings = testsupport::appRunSettings(theApp());
    settings.nMode = EraseMode::Traces;
    NullRunRecorder recorder;
    testsupport::ControlledRun run;
    run.start(jobs, settings, recorder);
    platform::eventlog::setJournalctlProgramForTests(QString());
    app.EraseList().clear();

    // The traces are gone; the folders that hold them stay, empty.
    for (const QString& folder : {data + "/Trash/files", data + "/Trash/info", home + "/.cache/thumbnails",
                                  home + "/.cache/fontconfig"})
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "/recently-used.xbel"));
    EXPECT_FALSE(QFileInfo::exists(tmp + "/alice-session.txt"));
    EXPECT_FALSE(QFileInfo::exists(tmp + "/alice-folder/inner.bin"));
    EXPECT_FALSE(QFileInfo(tmp + "/alice-link").isSymLink());

    // Everything else is as it was, byte for byte.
    const std::map<QString, QByteArray> after = testsupport::treeSnapshot(top);
    for (const auto& [path, digest] : before) {
        const bool trace = path.startsWith(data + "/Trash/files/") || path.startsWith(data + "/Trash/info/")
            || path.startsWith(home + "/.cache/thumbnails/") || path.startsWith(home + "/.cache/fontconfig/")
            || path == data + "/recently-used.xbel" || path.startsWith(tmp + "/alice-");
        if (trace)
            continue;
        const auto it = after.find(path);
        ASSERT_NE(it, after.end()) << "removed: " << path.toStdString();
        EXPECT_EQ(it->second, digest) << "changed: " << path.toStdString();
    }

    ASSERT_TRUE(volume.unmount());
    EXPECT_EQ(volume.readImageUncached().indexOf(kTrashMarker), -1)
        << "a byte of the trashed files is left on the volume";
}

} // namespace
