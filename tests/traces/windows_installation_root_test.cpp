// The scheduled traces start run against a Windows installation on a real volume: the
// installation (hives written through libhivex, names in mixed case) sits on an ext4 loop image
// mounted below a folder, the saved selection checks one registry leaf, and the real program is
// started with "$VTFST-EraseTraces --scan-windows <folder>". hivexml, a reader that is not ours,
// judges the hives afterwards: the checked key is gone, everything else reads byte for byte as
// before, and no byte of the erased value is left on the image. On a volume mounted read-only the
// same run fails with the reason and leaves the hive as it was.

#include "app/VantrellFileEraserApp.h"
#include "platform/HiveFile.h"
#include "platform/InstallationView.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/launch_support.h"
#include "support/HiveWriter.h"
#include "support/LoopVolume.h"
#include "support/TestSupport.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceSettingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using testsupport::HiveValue;

constexpr int kRunMru = 615000;
const QString kSid = QStringLiteral("S-1-5-21-10-20-30-1001");
const QString kRunMruKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU");
const QByteArray kSecret = QByteArrayLiteral("secret-run-command-7c41");

struct Installation
{
    QString root;
    QString software;
    QString system;
    QString ntuser;
};

// The installation below root, names in the case a mounted drive may give them (the program
// finds them case-insensitively).
Installation writeInstallation(const QString& root)
{
    Installation w{root, root + "/WINDOWS/system32/Config/SOFTWARE", root + "/WINDOWS/system32/Config/system",
                   root + "/users/Alice/ntuser.dat"};
    EXPECT_TRUE(QDir().mkpath(root + "/WINDOWS/system32/Config"));
    EXPECT_TRUE(QDir().mkpath(root + "/users/Alice/AppData/Roaming/Microsoft/Windows/Recent"));
    EXPECT_TRUE(QDir().mkpath(root + "/users/Alice/AppData/Local/Microsoft/Windows"));
    EXPECT_TRUE(testsupport::writeHive(w.software, {
        {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
        {"Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + kSid,
         {HiveValue::sz("ProfileImagePath", "%SystemDrive%\\Users\\Alice", 2)}},
    }));
    EXPECT_TRUE(testsupport::writeHive(w.system, {
        {"Select", {HiveValue::dword("Current", 1)}},
        {"ControlSet001\\Control\\Nls\\CodePage", {HiveValue::sz("ACP", "1252")}},
    }));
    EXPECT_TRUE(testsupport::writeHive(w.ntuser, {
        {kRunMruKey, {HiveValue::sz("a", QString::fromLatin1(kSecret) + "\\1"), HiveValue::sz("MRUList", "a")}},
        {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs", {HiveValue::sz("MRUListEx", "kept")}},
        {"Software\\Vendor\\Kept", {HiveValue::sz("Setting", "kept-value")}},
    }));
    return w;
}

// The saved selection (the "Setting" file at path) with only the Run MRU leaf of the
// installation's catalogue checked.
void saveRunMruSelection(const QString& root, const QString& path)
{
    QString error;
    std::shared_ptr<const platform::InstallationView> view = platform::windowsInstallation(root, &error);
    ASSERT_TRUE(view) << error.toStdString();
    TraceCatalogueOptions options;
    options.linuxDesktop = false;
    options.windowsRoot = root;
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();
    TraceItemList selection = catalogue.lists.TraceCatalogueList;
    bool found = false;
    for (TraceItem& t : selection) {
        t.checkState = t.id == kRunMru ? TraceChecked : TraceUnchecked;
        found = found || (t.id == kRunMru && t.found == 1);
    }
    ASSERT_TRUE(found) << "the installation's catalogue has no Run MRU leaf";
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(tracesetting::write(path, tracesetting::recordsOf(selection)));
}

// hivexml's output without the node named name (and what it holds).
QString withoutNode(const QString& xml, const QString& name)
{
    const int start = xml.indexOf(QStringLiteral("<node name=\"%1\"").arg(name));
    if (start < 0)
        return xml;
    int depth = 0;
    int at = start;
    while (at < xml.size()) {
        const int open = xml.indexOf(QStringLiteral("<node "), at + 1);
        const int close = xml.indexOf(QStringLiteral("</node>"), at + 1);
        if (close < 0)
            return xml;
        if (open >= 0 && open < close) {
            ++depth;
            at = open;
            continue;
        }
        if (depth == 0)
            return xml.left(start) + xml.mid(close + 7);
        --depth;
        at = close;
    }
    return xml;
}

class WindowsInstallationRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        home = std::make_unique<testsupport::ScratchHome>();
        launchtest::seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                                       QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
        settingPath = home->dataHome() + QStringLiteral("/Vantrell/Setting");
    }
    void TearDown() override
    {
        home.reset();
        platform::registry::resetForTests();
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    QString settingPath;
};

TEST_F(WindowsInstallationRun, TheScheduledStartErasesTheCheckedRegistryLeafAndNothingElse)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::LoopVolume volume(64ll << 20, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(volume.setUp()) << volume.error().toStdString();
    const Installation w = writeInstallation(volume.mountPoint());
    saveRunMruSelection(w.root, settingPath);
    const QString softwareBefore = testsupport::hivexml(w.software);
    const QString systemBefore = testsupport::hivexml(w.system);
    const QString ntuserBefore = testsupport::hivexml(w.ntuser);
    ASSERT_TRUE(ntuserBefore.contains(QString::fromLatin1(kSecret)));
    ASSERT_TRUE(ntuserBefore.contains("name=\"RunMRU\""));
    ::sync();

    const launchtest::Outcome o = launchtest::runProgram(
        {QStringLiteral("$VTFST-EraseTraces"), QStringLiteral("--scan-windows"), w.root});
    EXPECT_EQ(o.exitCode, int(ScheduledLaunch::ExitAllErased)) << o.output.toStdString();

    const QString ntuserAfter = testsupport::hivexml(w.ntuser);
    ASSERT_FALSE(ntuserAfter.isEmpty());
    EXPECT_FALSE(ntuserAfter.contains("name=\"RunMRU\"")) << ntuserAfter.toStdString();
    EXPECT_FALSE(ntuserAfter.contains(QString::fromLatin1(kSecret)));
    // Every other key and value reads as before.
    EXPECT_EQ(ntuserAfter, withoutNode(ntuserBefore, QStringLiteral("RunMRU")));
    EXPECT_EQ(testsupport::hivexml(w.software), softwareBefore);
    EXPECT_EQ(testsupport::hivexml(w.system), systemBefore);
    EXPECT_FALSE(QFileInfo::exists(w.ntuser + QLatin1String(platform::HiveFile::kNewHiveSuffix)));
    const QString log = launchtest::readLog(home->dataHome());
    EXPECT_TRUE(log.contains("End Erasing Process")) << log.toStdString();
    EXPECT_FALSE(log.contains("failed", Qt::CaseInsensitive) && log.contains("RunMRU")) << log.toStdString();

    // No byte of the erased value is left anywhere on the volume (the hive keeps its strings in
    // UTF-16).
    ASSERT_TRUE(volume.unmount());
    const QByteArray image = volume.readImageUncached();
    QByteArray utf16;
    for (char c : kSecret)
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    EXPECT_FALSE(image.contains(utf16));
    EXPECT_FALSE(image.contains(kSecret));
}

TEST_F(WindowsInstallationRun, OnAVolumeMountedReadOnlyTheRunFailsWithTheReasonAndTheHiveStays)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::LoopVolume volume(64ll << 20);
    ASSERT_TRUE(volume.setUp()) << volume.error().toStdString();
    const Installation w = writeInstallation(volume.mountPoint());
    saveRunMruSelection(w.root, settingPath);
    const QString ntuserBefore = testsupport::hivexml(w.ntuser);
    QFile hive(w.ntuser);
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = hive.readAll();
    hive.close();
    ASSERT_TRUE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"),
                                                            volume.mountPoint()}) == 0);

    const launchtest::Outcome o = launchtest::runProgram(
        {QStringLiteral("$VTFST-EraseTraces"), QStringLiteral("--scan-windows"), w.root});
    EXPECT_EQ(o.exitCode, int(ScheduledLaunch::ExitSomeFailed)) << o.output.toStdString();
    const QString log = launchtest::readLog(home->dataHome());
    EXPECT_TRUE(log.contains(QStringLiteral("Read-only file system"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("failed"), Qt::CaseInsensitive)) << log.toStdString();

    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), bytesBefore);
    EXPECT_EQ(testsupport::hivexml(w.ntuser), ntuserBefore);
    EXPECT_FALSE(QFileInfo::exists(w.ntuser + QLatin1String(platform::HiveFile::kNewHiveSuffix)));
}

// An installation that cannot be scanned runs nothing: the start says what is missing and ends
// as one that could not start, never as one that found nothing to erase.
TEST_F(WindowsInstallationRun, AFolderWithoutAnInstallationRunsNothingAndSaysWhatIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Windows/System32"));
    for (const QStringList& args : {QStringList{QStringLiteral("--scan-windows"), dir.path()},
                                    QStringList{QStringLiteral("--scan-windows=") + dir.path()}}) {
        const launchtest::Outcome o = launchtest::runProgram(QStringList{QStringLiteral("$VTFST-EraseTraces")} + args);
        EXPECT_EQ(o.exitCode, int(ScheduledLaunch::ExitNotStarted)) << o.output.toStdString();
        EXPECT_TRUE(o.output.contains("Windows\\System32\\config")) << o.output.toStdString();
    }
    const launchtest::Outcome o = launchtest::runProgram({QStringLiteral("$VTFST-EraseTraces"), QStringLiteral("--scan-windows")});
    EXPECT_EQ(o.exitCode, int(ScheduledLaunch::ExitNotStarted)) << o.output.toStdString();
    EXPECT_TRUE(o.output.contains("--scan-windows")) << o.output.toStdString();
}

} // namespace
