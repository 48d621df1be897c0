// The other-applications and peer-to-peer scanners on a generated Windows installation that holds
// every one of their programs, dumped and compared with a reviewed expected file
// (tests/fixtures/traces/other_apps_catalogue.expected; the fixture's folder appears as "@ROOT@").
// scripts/record-trace-dumps re-records the expected file and shows the change for review.
#include "other_fixture.h"
#include "support/TraceDump.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(OtherCatalogueDump, EveryProgramInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(otherfixture::write(dir.path() + "/win"));
    QString out =
        testsupport::runTraceDump({"--windows", dir.path() + "/win", ":/traces/other.tsv", ":/traces/peer.tsv"});
    out.replace(dir.path(), "@ROOT@");

    ASSERT_NO_FATAL_FAILURE(testsupport::compareWithExpected(out, "other_apps_catalogue.expected"));
    const QStringList actual = out.split('\n');

    // Every program of both scanners is found in this installation.
    for (const QString& line : actual) {
        const QStringList f = line.split('\t');
        if (f.size() >= 3 && (f[1] == "40" || f[1] == "10")) {
            EXPECT_EQ(f[2], QString("1")) << line.toStdString();
        }
    }
}

} // namespace
