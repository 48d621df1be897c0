#pragma once
// The PDF erasure report: a summary page in the report's language, then the detail pages (one
// row per item of the run, with its status), every page with its furniture and number. The
// document allows printing only, is encrypted with AES-256 under a random owner password (it
// opens without a password), and is signed with the given certificate.
//
// Latin-1 text is drawn in Helvetica; what Helvetica cannot draw falls to fonts embedded as
// subsets, chosen per run of characters by what each font has: DejaVu Sans (other Latin letters,
// Greek, Cyrillic, Hebrew, Arabic) and IPAGothic (Japanese labels, CJK names). So every name of
// the run can be read and found in the file; a character no font has (an emoji, a control
// character) is written as its code point, "U+1F600".

#include "reports/ReportCertificate.h"
#include "reports/ReportData.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

struct PdfReportResult
{
    QByteArray bytes;     // the document (from the overload that returns it); empty when none
                          // could be made (or the language is outside 0..6)
    qint64 size = 0;      // the document's size in bytes; 0 when none was made
    bool isSigned = false;
    QString error;        // why there is no document, or why it is not signed
    QStringList notes;    // what was left out (a picture that could not be read), for the log
    int pageCount = 0;
};

// Writes the report of data to out (result.bytes stays empty). An identity that is not valid,
// or a signature that fails, gives the unsigned (still protected) document with isSigned false
// and the reason in error: the caller decides what the user is told, the document never passes
// for a signed one. When size is 0 no document was made and out was given nothing, or only part
// of it when out itself failed (error says why).
//
// The document is made in a work file of its own, beside the file out writes when it is one,
// and copied to out when it is whole and signed: memory stays bounded however many rows the
// report has.
PdfReportResult WritePdfReport(const ReportData& data, const ReportSigningIdentity& identity,
                               QIODevice& out);

// The same, with the document returned in bytes.
PdfReportResult WritePdfReport(const ReportData& data, const ReportSigningIdentity& identity);

// Where the Japanese font is read from.
QString PdfReportJapaneseFontFile();
