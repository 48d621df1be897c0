#pragma once
// The HTML preview: a one-page summary of a run in the report's language, opened in the user's
// browser. UTF-8 with a declared charset; every inserted text (values, title, image paths, the
// date) is HTML-escaped; images are local file URLs only and nothing else is referenced, so
// opening the page loads nothing from the network. An empty array for a language outside 0..6.

#include "reports/ReportData.h"

#include <QByteArray>

QByteArray WriteHtmlPreview(const ReportData& data);

// "&", "<", ">", '"' and "'" as character references.
QString HtmlEscaped(const QString& text);
