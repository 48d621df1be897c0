#pragma once
// The CSV report: two rows, the column labels and the values, English only. UTF-8 without a
// byte-order mark, RFC 4180: a cell holding a comma, a quotation mark or a line break is quoted
// (its quotation marks doubled), rows end with CR LF.

#include "reports/ReportData.h"

#include <QByteArray>

class QIODevice;

// Writes the report to out as the file rows are read (data.forEachFile): the four file cells
// are gathered in temporary files, never in memory. False, with error, when the rows could not
// all be read, the reading was stopped, or out refused a write; what was written is then no
// report.
bool WriteCsvReport(const ReportData& data, QIODevice& out, QString* error);

// The same into memory; empty when it fails.
QByteArray WriteCsvReport(const ReportData& data);
