/*
 * Runs the trace_dump binary of the build tree and checks text against a fixture file, as two
 * separate steps: a test takes the string that the first returns and hands it to the second.
 */
#include "support/TraceDump.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

QString runTraceDump(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VANTRELL_BINARY_DIR "/tests/trace_dump"), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void compareWithExpected(const QString& out, const QString& name)
{
    const QString path = QStringLiteral(VANTRELL_FIXTURES_DIR "/traces/") + name;
    // scripts/record-trace-dumps collects what the dumps print here and shows the change; the
    // reviewed files themselves are never written by a test.
    if (const QString recorded = qEnvironmentVariable("VANTRELL_RECORD_DUMPS_TO"); !recorded.isEmpty())
        writeFile(recorded + QLatin1Char('/') + name, out.toUtf8());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList expected = QString::fromUtf8(f.readAll()).split('\n');
    const QStringList actual = out.split('\n');
    for (int i = 0; i < std::max(expected.size(), actual.size()); ++i)
        ASSERT_EQ(actual.value(i), expected.value(i)) << "line " << i + 1 << " of " << name.toStdString();
}

} // namespace testsupport
