#pragma once
// The trace_dump tool's output, and its comparison with a reviewed expected file.

#include <QString>
#include <QStringList>

namespace testsupport {

// What trace_dump prints for args; the test fails unless it ends with status 0 within two minutes.
QString runTraceDump(const QStringList& args);

// Compares out line by line with tests/fixtures/traces/<name>. With VANTRELL_RECORD_DUMPS_TO set
// (scripts/record-trace-dumps) out is also written to <that folder>/<name>.
void compareWithExpected(const QString& out, const QString& name);

} // namespace testsupport
