// Where every test must run (scripts/test sets VANTRELL_CI_NO_SKIP), a skip of a test of those
// labels fails that test: a root test that skipped for want of a loop device, or a database
// test without its server, proved nothing. Child-process entries skip everywhere but in their child
// and stay exempt when marked as such.

#include "support/Skips.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

const char kProbeVar[] = "VANTRELL_SKIP_PROBE";

// The probes skip only in the programs that the test below starts.
TEST(SkipProbe, Plain)
{
    if (qEnvironmentVariableIsEmpty(kProbeVar))
        return;
    GTEST_SKIP() << "nothing to test here";
}

TEST(SkipProbe, ChildEntry)
{
    if (qEnvironmentVariableIsEmpty(kProbeVar))
        return;
    VANTRELL_SKIP_CHILD_ENTRY("runs only in the child of a probe");
}

TEST(SkipProbe, Runs)
{
    SUCCEED();
}

TEST(SkipsWhereTestsMustRun, FailTheirTestUnlessItIsAChildEntry)
{
    struct Case
    {
        const char* mustRun; // VANTRELL_CI_NO_SKIP
        const char* label;   // VANTRELL_TEST_LABEL
        const char* filter;
        int exitCode;
        const char* said;    // in the output; "" for no failure
    };
    const Case cases[] = {
        {"root db", "root", "SkipProbe.Plain", 1, "SKIPPED WHERE IT MUST RUN (root label): nothing to test here"},
        {"root db", "db", "SkipProbe.Plain", 1, "SKIPPED WHERE IT MUST RUN (db label): nothing to test here"},
        {"root,db", "db", "SkipProbe.Plain", 1, "SKIPPED WHERE IT MUST RUN (db label): nothing to test here"},
        {"db", "root", "SkipProbe.Plain", 0, ""},
        {"root db", "unit", "SkipProbe.Plain", 0, ""},
        {"", "root", "SkipProbe.Plain", 0, ""},
        {"root db", "root", "SkipProbe.ChildEntry", 0, ""},
        {"root db", "root", "SkipProbe.Runs", 0, ""},
        {"root db", "root", "SkipProbe.*", 1, "[  FAILED  ] SkipProbe.Plain"},
    };
    for (const Case& c : cases) {
        const std::string shown = std::string(c.mustRun) + " / " + c.label + " / " + c.filter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kProbeVar), QStringLiteral("1"));
        env.insert(QStringLiteral("VANTRELL_CI_NO_SKIP"), QString::fromUtf8(c.mustRun));
        env.insert(QStringLiteral("VANTRELL_TEST_LABEL"), QString::fromUtf8(c.label));
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + QString::fromUtf8(c.filter)});
        ASSERT_TRUE(probe.waitForFinished(60000)) << shown;
        const QString err = QString::fromUtf8(probe.readAll());
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << shown;
        EXPECT_EQ(probe.exitCode(), c.exitCode) << shown << "\n" << err.toStdString();
        if (*c.said)
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << shown << "\n" << err.toStdString();
        else
            EXPECT_FALSE(err.contains(QStringLiteral("SKIPPED WHERE IT MUST RUN"))) << shown;
        // A skip that failed is not also reported as a skip (CTest reads that line as one), and a
        // child entry never fails.
        EXPECT_EQ(err.contains(QStringLiteral("[  SKIPPED ] SkipProbe.Plain")),
                  c.exitCode == 0 && QString::fromUtf8(c.filter) == QLatin1String("SkipProbe.Plain"))
            << shown << "\n" << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("FAILED  ] SkipProbe.ChildEntry"))) << shown;
    }
}

} // namespace
