#pragma once
// The XML report: one line of nested Component elements (sections of label/value leaves) in
// the report's language. Always UTF-8 without a declaration (XML's default encoding), every
// inserted text escaped, so the document is well-formed whatever the record holds. The root
// element is the report header when that is a valid XML name, else "Vantrell_File_Report".
// An empty array for a language index outside 0..6.

#include "reports/ReportData.h"

#include <QByteArray>

class QIODevice;

// Writes the report to out as the file rows are read (data.forEachFile). False, with error,
// when the rows could not all be read, the reading was stopped, out refused a write, or the
// language is outside 0..6; what was written is then no report.
bool WriteXmlReport(const ReportData& data, QIODevice& out, QString* error);

// The same into memory; empty when it fails.
QByteArray WriteXmlReport(const ReportData& data);

// Whether text can stand as an element name (the root that the report header names).
bool IsXmlName(const QString& text);
