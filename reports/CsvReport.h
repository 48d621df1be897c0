#pragma once
// The CSV report: two rows, the column labels and the values, English only. UTF-8 without a
// byte-order mark, RFC 4180: a cell holding a comma, a quotation mark or a line break is quoted
// (its quotation marks doubled), rows end with CR LF.

#include "reports/ReportData.h"

#include <QByteArray>

QByteArray WriteCsvReport(const ReportData& data);
