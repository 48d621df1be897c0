// The programs of the other-applications and peer-to-peer lists that have a Linux build, on this
// desktop: found when installed, their traces mapped to where the Linux build keeps its data, and
// the Windows-only programs greyed.
#include "platform/InstallationView.h"
#include "traces/TraceCatalogueData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this function, so after a failed open the calling test carries on
// without the file.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

TEST(OtherLinuxDesktop, ProgramsWithALinuxBuildAreFoundWhereTheyKeepTheirData)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/ann";
    const QString machine = dir.path() + "/machine";
    touch(dir.path() + "/passwd");
    {
        // touch() has made the folder and a file holding "x"; opening it again for writing empties
        // it, so the account line is all that remains. The block closes the file, which flushes it
        // to disk before linuxDesktop() is called. The uid 4343 must match options.uid.
        QFile f(dir.path() + "/passwd");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("ann:x:4343:4343::%1:/bin/sh\n").arg(home).toUtf8());
    }
    touch(home + "/.openoffice/4/user/registrymodifications.xcu");
    touch(home + "/.azureus/azureus.config");
    touch(home + "/.frostwire5/frostwire.props");
    touch(machine + "/opt/openoffice4/program/soffice");
    touch(machine + "/usr/bin/vuze");
    touch(machine + "/usr/bin/frostwire");

    platform::LinuxDesktopOptions options;
    options.passwdFile = dir.path() + "/passwd";
    options.uid = 4343;
    options.homeBases = {dir.path() + "/home"};
    options.machineRoot = machine;
    const auto view = platform::linuxDesktop(options);

    std::map<int, const TraceItem*> byId;
    // byId keeps pointers into each scanner's items. Holding the scanners by unique_ptr keeps them
    // in place when the vector grows, and each one's items are indexed only after its scan has
    // ended.
    std::vector<std::unique_ptr<TraceScanner>> scanners;
    for (const char* file : {":/traces/other.tsv", ":/traces/peer.tsv"}) {
        QString error;
        const auto data = TraceCatalogueData::load(file, &error);
        ASSERT_TRUE(data) << error.toStdString();
        scanners.push_back(std::make_unique<TraceScanner>(*view, data->categoryId()));
        std::vector<UserProfileInfo> profiles = MakeUserProfiles(*view);
        ASSERT_EQ(profiles.size(), 1u);
        for (const TraceApplicationSpec& app : data->applications())
            data->ScanApplication(*scanners.back(), app, profiles, TraceNameContext::fromStringTables(0));
        for (const TraceItem& item : scanners.back()->items)
            byId[item.id] = &item;
    }
    for (int id : {504000, 203000, 206000})
        EXPECT_EQ(byId.at(id)->found, 1) << id;
    // at() throws for an unknown id, so a program that is not found must still have a node, with
    // found 0.
    for (int id : {501000, 507000, 518000, 526000, 201000, 209000, 211000})
        EXPECT_EQ(byId.at(id)->found, 0) << id;

    // Gives the host path of the first listed path that exists on disk. Paths the view cannot map
    // and paths without a file are passed over; an empty string means that none was left, which
    // fails the comparisons below.
    auto firstHostPath = [&](int id) -> QString {
        const TraceItem* leaf = byId.at(id);
        for (const TracePath* p = leaf->paths ? leaf->paths->head() : nullptr; p; p = p->next)
            if (const auto host = view->hostPath(p->filePath); host && QFileInfo::exists(*host))
                return *host;
        return QString();
    };
    EXPECT_EQ(firstHostPath(504101), home + "/.openoffice/4/user/registrymodifications.xcu");
    EXPECT_EQ(firstHostPath(203107), home + "/.azureus/azureus.config");
    EXPECT_EQ(firstHostPath(206101), home + "/.frostwire5/frostwire.props");
}

} // namespace
