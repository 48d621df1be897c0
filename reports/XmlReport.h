#pragma once
// The XML report: one line of nested Component elements (sections of label/value leaves) in
// the report's language. Always UTF-8 without a declaration (XML's default encoding), every
// inserted text escaped, so the document is well-formed whatever the record holds. The root
// element is the report header when that is a valid XML name, else "Vantrell_File_Report".
// An empty array for a language index outside 0..6.

#include "reports/ReportData.h"

#include <QByteArray>

QByteArray WriteXmlReport(const ReportData& data);

// Whether text can stand as an element name (the root that the report header names).
bool IsXmlName(const QString& text);
