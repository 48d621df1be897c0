// The pattern search of the files page: the pattern table, and a real walk of a scratch home
// with links, a closed folder, a profile folder and a stop.
#include "app/EraseItemNode.h"
#include "engine/FileSearch.h"
#include "engine/ProtectedPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(FileSearchPattern, Table)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool hit;
    };
    const Case cases[] = {
        {"report", "Report2020.docx", true},
        {"report", "old_report.txt", true},
        {"REPORT", "old_report.txt", true},
        {"*.pdf", "a.pdf.bak", true},
        {"inv*2021", "invoice_2021.xlsx", true},
        {"inv*2021", "my_invoice_2021.xlsx", false},
        {"abc*txt", "abcd-txt", true},
        {"*", "any file", true},
        {"**", "x", true},
        {"*2021*inv", "invoice_2021.xlsx", true},   // the order of the pieces is not tested
        {"report", "repo.txt", false},
        {"*.pdf", "a.txt", false},
        {"a*b", "a*b.txt", true},                   // the plain part: the name holds the pattern
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSearch::MatchesPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.hit)
            << c.pattern << " / " << c.name;
}

class FileSearchWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h = QDir::cleanPath(home.path());
        for (const char* folder : {"/Work/deep/deeper", "/.config/app", "/Other"})
            ASSERT_TRUE(QDir().mkpath(h + folder));
        for (const char* file : {"/Work/report1.txt", "/Work/deep/old_REPORT.doc",
                                 "/Work/deep/deeper/report.pdf", "/Work/notes.txt",
                                 "/.config/app/report.ini", "/Other/secret-report"}) {
            QFile f(h + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file;
            ASSERT_EQ(f.write("data"), 4);
        }
        // A link to a folder outside the tree and a link whose name fits: neither is a hit.
        ASSERT_TRUE(QFile::link(h + "/Other", h + "/Work/link-to-other"));
        ASSERT_TRUE(QFile::link(h + "/Other/secret-report", h + "/Work/report-link"));
        setup.currentHome = h;
        setup.homes = {h};
        setup.xdgConfigHome = h + "/.config";
        setup.xdgDataHome = h + "/.local/share";
        setup.xdgCacheHome = h + "/.cache";
        setup.xdgStateHome = h + "/.local/state";
        setup.tempFolder = "/nonexistent-tmp";
        setup.executable = "/opt/vantrell/bin/vantrell";
        setup.checkMounts = false;
    }

    testsupport::ScratchHome home;
    QString h;
    ProtectionSetup setup;
};

TEST_F(FileSearchWalk, FindsEveryFittingFileOnceAndNeverFollowsALink)
{
    const ProtectedPaths policy(setup);
    std::atomic<int> stop{0};
    QStringList hits;
    const FileSearch::Result r = FileSearch::Run(h + "/Work/", "report", stop, policy,
                                                 [&](const QString& p) { hits << p; });
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.hits, 3);
    EXPECT_EQ(QSet<QString>(hits.begin(), hits.end()),
              (QSet<QString>{h + "/Work/report1.txt", h + "/Work/deep/old_REPORT.doc",
                             h + "/Work/deep/deeper/report.pdf"}));
    EXPECT_FALSE(r.protectedFolderMet);
}

TEST_F(FileSearchWalk, AProtectedPlaceIsPassedOverAndReported)
{
    const ProtectedPaths policy(setup);
    std::atomic<int> stop{0};
    QStringList hits;
    const FileSearch::Result r =
        FileSearch::Run(h, "report", stop, policy, [&](const QString& p) { hits << p; });
    EXPECT_TRUE(r.completed);
    // The walk goes on past the profile's own folders, and lists nothing the erasure refuses.
    EXPECT_TRUE(hits.contains(h + "/Other/secret-report")) << hits.join("\n").toStdString();
    for (const QString& hit : hits)
        EXPECT_EQ(policy.chosenRefusal(hit, false, EraseSourceFiles), 0) << hit.toStdString();
    EXPECT_TRUE(r.protectedFolderMet);
}

TEST_F(FileSearchWalk, AClosedTreeIsNeverWalked)
{
    // The program's own data folder is closed to every erasure.
    ASSERT_TRUE(QDir().mkpath(h + "/.local/share/Vantrell"));
    QFile f(h + "/.local/share/Vantrell/report.db");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const ProtectedPaths policy(setup);
    std::atomic<int> stop{0};
    QStringList hits;
    FileSearch::Run(h, "report", stop, policy, [&](const QString& p) { hits << p; });
    EXPECT_FALSE(hits.contains(h + "/.local/share/Vantrell/report.db")) << hits.join("\n").toStdString();
}

TEST_F(FileSearchWalk, StopEndsTheWalkAndKeepsTheHitsSoFar)
{
    const ProtectedPaths policy(setup);
    std::atomic<int> stop{0};
    QStringList hits;
    const FileSearch::Result r = FileSearch::Run(h + "/Work", "report", stop, policy, [&](const QString& p) {
        hits << p;
        stop = 1;   // the user clicks the stop picture after the first hit
    });
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(hits.size(), 1);
    EXPECT_EQ(r.hits, 1);
}

TEST_F(FileSearchWalk, AnUnreadableRootIsNotCompleted)
{
    const ProtectedPaths policy(setup);
    std::atomic<int> stop{0};
    int hits = 0;
    const FileSearch::Result r =
        FileSearch::Run(h + "/missing", "report", stop, policy, [&](const QString&) { ++hits; });
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(hits, 0);
}

} // namespace
