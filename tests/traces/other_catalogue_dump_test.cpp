// The other-applications and peer-to-peer scanners on a generated Windows installation that holds
// every one of their programs, dumped and compared with a reviewed expected file
// (tests/fixtures/traces/other_apps_catalogue.expected; the fixture's folder appears as "@ROOT@").
// VANTRELL_UPDATE_EXPECTED=1 writes the expected file instead (review it before committing).
#include "other_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString dump(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VANTRELL_BINARY_DIR "/tests/trace_dump"), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(OtherCatalogueDump, EveryProgramInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(otherfixture::write(dir.path() + "/win"));
    QString out = dump({"--windows", dir.path() + "/win", ":/traces/other.tsv", ":/traces/peer.tsv"});
    out.replace(dir.path(), "@ROOT@");

    const QString path = QStringLiteral(VANTRELL_FIXTURES_DIR "/traces/other_apps_catalogue.expected");
    if (qEnvironmentVariable("VANTRELL_UPDATE_EXPECTED") == QLatin1String("1")) {
        ASSERT_TRUE(otherfixture::touch(path, out.toUtf8()));
        GTEST_SKIP() << "wrote " << path.toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList expected = QString::fromUtf8(f.readAll()).split('\n');
    const QStringList actual = out.split('\n');
    for (int i = 0; i < std::max(expected.size(), actual.size()); ++i)
        ASSERT_EQ(actual.value(i), expected.value(i)) << "line " << i + 1;

    // Every program of both scanners is found in this installation.
    for (const QString& line : actual) {
        const QStringList f = line.split('\t');
        if (f.size() >= 3 && (f[1] == "40" || f[1] == "10")) {
            EXPECT_EQ(f[2], QString("1")) << line.toStdString();
        }
    }
}

} // namespace
