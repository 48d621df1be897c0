#pragma once
// The trace_dump tool's output, and its comparison with a reviewed expected file.

#include <QString>
#include <QStringList>

namespace testsupport {

// What trace_dump prints for args; the test fails unless it ends with status 0 within two minutes.
QString runTraceDump(const QStringList& args);

// Compares out line by line with tests/fixtures/traces/<name>. With VANTRELL_UPDATE_EXPECTED=1 the
// file is written from out instead (review it before committing) and the test is skipped.
void compareWithExpected(const QString& out, const QString& name);

} // namespace testsupport
