// The PDF report judged by outside tools: qpdf checks its structure, pdfsig its signature,
// pdfinfo its protection, pdftotext (on a copy qpdf decrypted) its text, pdffonts its fonts.
// Three runs (a few files; 2,000 files with long Japanese and English names, so that rows wrap
// and pages break; a free-space run), each in English and Japanese.

#include "reports/PdfReport.h"
#include "reports/ReportCertificate.h"
#include "reports/ReportFiles.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <iostream>

namespace {

// Puts the value into the one member that goes with the label and leaves the other members at
// their defaults. The comparison is exact, so a label has to be spelled as in baseRun; an unlisted
// one gives a row that carries its Label and no value.
ProcessInfoRow processRow(const char* label, const QString& value)
{
    ProcessInfoRow r;
    const QString l = QString::fromLatin1(label);
    if (l == u"Process Mode") r.EraserType = value;
    else if (l == u"Total Files") r.TotalFiles = value;
    else if (l == u"Succesfull Erased") r.SuccesfullErased = value;
    else if (l == u"Failed To Erase") r.FailedToErase = value;
    else if (l == u"ProcessStart Time") r.ProcessStartTime = value;
    else if (l == u"ProcessEnd Time") r.ProcessEndTime = value;
    else if (l == u"ProcessID") r.ProcessID = value;
    else if (l == u"Process Type") r.ProcessType = value;
    else if (l == u"Status") r.Status = value;
    r.Label = l;
    return r;
}

// The pointer to member picks the column to fill, so label and field are chosen independently: the
// "Validator Department" row, for one, puts its value into DepartmentAddress.
UserDataRow userRow(const char* label, QString UserDataRow::*field, const QString& value)
{
    UserDataRow r;
    r.*field = value;
    r.Label = QString::fromLatin1(label);
    return r;
}

// Builds the part of a report that the runs share, leaving files and freeSpace for the caller to
// fill. The success count is derived, total less failed, so 2417 and 7 give 2410, and a single
// failure turns the status from Completed to Aborted. The caller has to pass counts that agree
// with the rows it adds where that matters to its test.
ReportData baseRun(const QString& id, const QString& type, int total, int failed, int language)
{
    ReportData d;
    d.reportId = id;
    d.language = language;
    // Language 3, the Japanese one, is laid out with a font size of 10 and the others with 8, so
    // each language loop also covers both sizes.
    d.uiFontSize = language == 3 ? 10 : 8;
    d.reportDate = QStringLiteral("March 07, 2024  09:07:00");
    d.process = {processRow("Process Mode", QStringLiteral("1")),
                 processRow("Total Files", QString::number(total)),
                 processRow("Succesfull Erased", QString::number(total - failed)),
                 processRow("Failed To Erase", QString::number(failed)),
                 processRow("ProcessStart Time", QStringLiteral("March 07, 2024  09:05:30")),
                 processRow("ProcessEnd Time", QStringLiteral("March 07, 2024  09:06:01")),
                 processRow("ProcessID", id),
                 processRow("Process Type", type),
                 processRow("Status", failed ? QStringLiteral("Aborted") : QStringLiteral("Completed"))};
    // The order of these rows counts: the script test reaches the Erasure Person row by its index,
    // 9. A row inserted above it would make that test change another row. Two of the values are
    // Japanese whatever the report language is.
    d.user = {userRow("Digital Signature", &UserDataRow::DigitalSignature,
                      QStringLiteral("0123456789abcdef0123456789abcdef")),
              userRow("Software Version", &UserDataRow::SoftwareVersion, QStringLiteral("3.1.0")),
              userRow("OS Name", &UserDataRow::OSName, QStringLiteral("Debian GNU/Linux")),
              userRow("OS Version", &UserDataRow::OSVersion, QStringLiteral("12")),
              userRow("Computer Name", &UserDataRow::ComputerName, QStringLiteral("host-1")),
              userRow("MacAddress", &UserDataRow::MacAddress, QStringLiteral("00:11:22:33:44:55")),
              userRow("Manufacturer", &UserDataRow::Manufacturer, QStringLiteral("Acme")),
              userRow("Wiping Algorithm", &UserDataRow::WipingAlgorithm, QStringLiteral("3")),
              userRow("Verification", &UserDataRow::Verification, QStringLiteral("1")),
              userRow("Erasure Person", &UserDataRow::ErasurePerson, QStringLiteral("山田 太郎")),
              userRow("Department Name", &UserDataRow::DepartmentName, QStringLiteral("R&D")),
              userRow("Validator Person", &UserDataRow::ValidatorPerson, QStringLiteral("Anna Müller")),
              userRow("Validator Department", &UserDataRow::DepartmentAddress, QStringLiteral("品質保証"))};
    d.algorithmName = QStringLiteral("US DoD 5220.22-M (3 passes)");
    d.verificationName = QStringLiteral("Random Verification");
    return d;
}

// Three rows that agree with the counts given to baseRun, one of them failed. The sizes lie on
// both sides of a unit step: 1023 is one byte short of 1 KB, 1536 is 1.5 KB and 3298534883328 is 3
// × 1024^4. One name has parentheses, which delimit strings in PDF syntax and must come through as
// text.
ReportData fewFiles(int language)
{
    ReportData d = baseRun(QStringLiteral("1024"), QStringLiteral("2"), 3, 1, language);
    d.files = {{QString(), QStringLiteral("/home/u/report.txt"), QStringLiteral("Completed"), QStringLiteral("1536"), QString()},
               {QString(), QStringLiteral("/home/u/写真.jpg"), QStringLiteral("Failed"), QStringLiteral("1023"), QString()},
               {QString(), QStringLiteral("/home/u/b (copy).doc"), QStringLiteral("Completed"), QStringLiteral("3298534883328"), QString()}};
    return d;
}

// 2,000 files; every third name is long Japanese, every third long English, so that rows wrap.
ReportData manyFiles(int language)
{
    // The 7 failures match the loop below, which marks every index divisible by 300 as failed: 0,
    // 300, 600, 900, 1200, 1500 and 1800.
    ReportData d = baseRun(QStringLiteral("2000"), QStringLiteral("2"), 2000, 7, language);
    d.files.reserve(2000);
    for (int i = 0; i < 2000; ++i) {
        QString path;
        switch (i % 3) {
        // The index makes each path unique, and the fixed text on both sides of it keeps one path
        // from being part of another: "file-3.txt" does not occur in "file-33.txt". A row lost
        // from the report therefore can't be hidden by a similar one.
        case 0: path = QStringLiteral("/home/u/documents/file-%1.txt").arg(i); break;
        case 1: path = QStringLiteral("/home/u/プロジェクト資料/会議の議事録と年間計画の詳細な説明書_第%1版_最終確認済みの重要な文書ファイル名前がとても長いので折り返されます.pdf").arg(i); break;
        default: path = QStringLiteral("/srv/archive/accounting/quarterly-statements/customer-correspondence-regarding-the-annual-audit-of-invoices-and-receipts-number-%1-final-version.xlsx").arg(i); break;
        }
        d.files.push_back({QString(), path, i % 300 == 0 ? QStringLiteral("Failed") : QStringLiteral("Completed"),
                           QString::number(1000 + i * 37), QString()});
    }
    return d;
}

// The one run without file rows: its content is a single drive row, so it takes the free-space
// path through both the writer and namesOf.
ReportData freeSpace(int language)
{
    ReportData d = baseRun(QStringLiteral("Local9"), QStringLiteral("1"), 1, 0, language);
    d.freeSpace = {{QStringLiteral("D:"), QStringLiteral("D:"), QStringLiteral("1048576"),
                    QStringLiteral("1048576"), QStringLiteral("Completed")}};
    return d;
}

// Gives the strings that must be found in the extracted text. A file contributes its path; a drive
// contributes a whole sentence, such as "D:, Total Free Space: 1048576 bytes, Erased Free Space:
// 1048576 bytes,". That wording doesn't depend on the report language and has to match the report
// to the last comma, so a change of the text there needs the same change here.
QStringList namesOf(const ReportData& d)
{
    QStringList names;
    for (const FileDataRow& f : d.files)
        names << f.FilePath;
    for (const DeletedDataRow& f : d.freeSpace)
        names << f.DriveLabel + QStringLiteral(", Total Free Space: ") + f.TotalUnusedSpace
                     + QStringLiteral(" bytes, Erased Free Space: ") + f.ErasedUnusedSpace + QStringLiteral(" bytes,");
    return names;
}

// Returns the tool's output decoded as UTF-8. Without a code pointer the exit status is dropped,
// so such callers judge the run by the text alone; a tool that printed nothing then shows up as a
// failed contains check.
QString run(const QString& program, const QStringList& args, int* code = nullptr)
{
    QByteArray out;
    const int rc = testsupport::runProgram(program, args, &out);
    if (code)
        *code = rc;
    return QString::fromUtf8(out);
}

class PdfReportTest : public ::testing::Test
{
protected:
    // Each test gets its own folder, certificate and password, so tests can reuse file names
    // without meeting each other's files. The order is fixed: the password must exist before the
    // certificate is made with it, and the identity is loaded from that file with the same
    // password. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // VANTRELL_KEEP_PDF=1 keeps the reports for a look at them (pdftoppm -png).
        if (qEnvironmentVariableIsSet("VANTRELL_KEEP_PDF")) {
            // QTemporaryDir deletes its folder when the fixture is destroyed unless this is
            // switched off. The path is printed because the folder's name is generated.
            dir.setAutoRemove(false);
            std::cout << "reports in " << dir.path().toStdString() << std::endl;
        }
        certificate = dir.filePath(QStringLiteral("morvane.pfx"));
        password = NewCertificatePassword();
        ASSERT_FALSE(password.isEmpty());
        QString error;
        ASSERT_TRUE(CreateReportCertificate(certificate, password, QStringLiteral("Vantrell test signer"), &error))
            << error.toStdString();
        identity = LoadReportSigningIdentity(certificate, password, &error);
        ASSERT_TRUE(identity.isValid()) << error.toStdString();
    }

    // Uses EXPECT because the ASSERT macros return without a value and can't stand in a function
    // that returns one. The file is closed when f goes out of scope, so its bytes are on disk
    // before a caller hands the path to a tool.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    QString certificate;
    QString password;
    ReportSigningIdentity identity;
};

// One run of the outside-tools test: a tag for file names and traces, the builder that is called
// once for each language, and a lower bound for the page count.
struct Case
{
    const char* name;
    ReportData (*make)(int language);
    int minPages;
};

// The bound of 40 pages for 2,000 files fails if the report fits more than 50 files on a page on
// average, which would mean that rows had been lost or had stopped wrapping.
const Case kCases[] = {
    {"few", fewFiles, 2},
    {"many", manyFiles, 40},
    {"freespace", freeSpace, 2},
};

// Takes six reports, three runs in two languages, through the same chain. The signature, the
// permissions and the fonts are read from the file as written; text and word boxes come from a
// decrypted copy. An ASSERT that fails ends the whole test, so the later runs are not tried; an
// EXPECT lets the chain go on.
TEST_F(PdfReportTest, OutsideToolsAcceptEveryRunInEnglishAndJapanese)
{
    for (const Case& c : kCases) {
        for (int language : {0, 3}) {
            const ReportData data = c.make(language);
            const QString tag = QStringLiteral("%1_%2").arg(QLatin1String(c.name)).arg(language);
            SCOPED_TRACE(tag.toStdString());
            const PdfReportResult result = WritePdfReport(data, identity);
            ASSERT_TRUE(result.isSigned) << result.error.toStdString();
            ASSERT_FALSE(result.bytes.isEmpty());
            const QString path = write(tag + QStringLiteral(".pdf"), result.bytes);

            int rc = -1;
            const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &rc);
            // qpdf ends with 0 when it found neither errors nor warnings; warnings alone give a
            // different status, so they fail here too.
            EXPECT_EQ(rc, 0) << check.toStdString();

            // Signature #1 present and #2 absent together mean exactly one signature. This has to
            // look at the original file, since qpdf rewrites the document when it decrypts and the
            // signed bytes would no longer match.
            const QString sig = run(QStringLiteral("pdfsig"), {path});
            EXPECT_TRUE(sig.contains(QStringLiteral("Signature #1"))) << sig.toStdString();
            EXPECT_FALSE(sig.contains(QStringLiteral("Signature #2"))) << sig.toStdString();
            EXPECT_TRUE(sig.contains(QStringLiteral("Signature Validation: Signature is Valid.")))
                << sig.toStdString();
            EXPECT_TRUE(sig.contains(QStringLiteral("Signer Certificate Common Name: Vantrell test signer")))
                << sig.toStdString();
            // pdfsig prints this when the signed byte range covers the whole file, so bytes
            // appended after signing would make it fail even where the signature itself still
            // validates.
            EXPECT_TRUE(sig.contains(QStringLiteral("Total document signed"))) << sig.toStdString();

            const QString info = run(QStringLiteral("pdfinfo"), {path});
            EXPECT_TRUE(info.contains(QStringLiteral(
                "Encrypted:       yes (print:yes copy:no change:no addNotes:no algorithm:AES-256)")))
                << info.toStdString();
            // The count is read from pdfinfo and then compared with the writer's own, so that the
            // page checks below rest on a number that an outside tool confirmed.
            const QRegularExpressionMatch pages =
                QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
            ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
            const int pageCount = pages.captured(1).toInt();
            EXPECT_EQ(pageCount, result.pageCount);
            EXPECT_GE(pageCount, c.minPages);

            // The restriction holds for everybody: the permissions qpdf reads with no password.
            const QString perms = run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), path});
            EXPECT_TRUE(perms.contains(QStringLiteral("print high resolution: allowed"))) << perms.toStdString();
            EXPECT_TRUE(perms.contains(QStringLiteral("modify anything: not allowed"))) << perms.toStdString();
            EXPECT_TRUE(perms.contains(QStringLiteral("extract for any purpose: not allowed"))) << perms.toStdString();
            // qpdf was given no password and so tried the empty one. It has to match as the user
            // password: matched as the owner password it would give full rights, and the limits
            // listed above would bind nobody.
            EXPECT_TRUE(perms.contains(QStringLiteral("Supplied password is user password"))) << perms.toStdString();

            // pdftotext refuses a document whose permissions forbid copying, so the text has to be
            // read from a copy without encryption.
            const QString plain = dir.filePath(tag + QStringLiteral("_plain.pdf"));
            run(QStringLiteral("qpdf"), {QStringLiteral("--decrypt"), path, plain}, &rc);
            ASSERT_EQ(rc, 0);
            const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), plain, QStringLiteral("-")});
            // A wrapped name continues on the next line: joined, every name reads whole.
            QString joined = text;
            // Only line feeds go. The form feed that pdftotext puts at the end of a page stays, so
            // a name broken across two pages would not be found: a wrapped name has to stay on one
            // page.
            joined.remove(u'\n');
            for (const QString& name : namesOf(data))
                EXPECT_TRUE(joined.contains(name)) << name.toStdString();
            // The word boundary keeps "Page 10" from counting as page 1. The loop below does the
            // same for the other pages by asking for a line feed or a blank after the number, so
            // that "Page 40" can't stand in for "Page 4".
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Page\\s+1\\b"))));
            for (int n = 2; n <= pageCount; ++n)
                EXPECT_TRUE(text.contains(QStringLiteral("Page %1\n").arg(n)) || text.contains(QStringLiteral("Page %1 ").arg(n)))
                    << "Page " << n;
            // The numbering must also stop at the last page; a footer counted one too far would
            // pass the loop above.
            EXPECT_FALSE(text.contains(QStringLiteral("Page %1\n").arg(pageCount + 1)));

            // Nothing is drawn beyond the right edge or below the footer rule but the footer.
            const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), plain, QStringLiteral("-")});
            const QRegularExpression word(QStringLiteral(
                "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
            int words = 0;
            for (const QRegularExpressionMatch& m : word.globalMatch(boxes)) {
                ++words;
                // 612 points is the width of a Letter page: 8.5 inches at 72 points each.
                EXPECT_LE(m.captured(3).toDouble(), 612.0) << m.captured(5).toStdString();
                EXPECT_GE(m.captured(1).toDouble(), 0.0) << m.captured(5).toStdString();
            }
            // Keeps the loop from passing on nothing: if the output had another form, the pattern
            // would match no word and not one edge would be checked.
            EXPECT_GT(words, 50);

            const QString fonts = run(QStringLiteral("pdffonts"), {path});
            // The title and the totals line stand in the bold face.
            EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("\\nHelvetica-Bold\\s+Type 1"))))
                << fonts.toStdString();
            // Both runs with file rows list Japanese names, so the Japanese font is expected there
            // in either language. The English free-space run is the one combination where it isn't
            // asked for.
            const bool needsJapanese = language == 3 || data.files.size() > 0;
            if (needsJapanese) {
                // The plus sign ends the six-letter tag of a subset font. The three yes columns of
                // pdffonts say that the font is embedded, that it is a subset and that it has a
                // Unicode map, which text extraction needs to turn glyphs back into characters.
                const QRegularExpression embedded(QStringLiteral("\\+IPAGothic\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes"));
                EXPECT_TRUE(fonts.contains(embedded)) << fonts.toStdString();
            }
        }
    }
}

// Names in every script the installed fonts cover come out of the PDF as they went in; what
// no font has is written as its code point.
struct ScriptName
{
    const char* name;       // as recorded
    const char* extracted;  // as text extraction must read it
};

// The first eight names must come back unchanged. The last three hold a character that is written
// as U+ and at least four hex digits: the bytes F0 9F 98 80 are U+1F600, E0 B4 85 are U+0D05, and
// the tab becomes U+0009. The text around the replaced character has to stay in place.
const ScriptName kScriptNames[] = {
    {"/home/u/تقرير سنوي.pdf", "/home/u/تقرير سنوي.pdf"},
    {"/home/u/2024/فاتورة رقم.pdf", "/home/u/2024/فاتورة رقم.pdf"},
    {"/home/u/abc שלום_עולם.txt", "/home/u/abc שלום_עולם.txt"},
    {"/home/u/מסמך חשוב.txt", "/home/u/מסמך חשוב.txt"},
    {"/home/u/Отчёт за год.docx", "/home/u/Отчёт за год.docx"},
    {"/home/u/Έκθεση ελέγχου.odt", "/home/u/Έκθεση ελέγχου.odt"},
    {"/home/u/写真フォルダ/旅行の記録.jpg", "/home/u/写真フォルダ/旅行の記録.jpg"},
    {"/home/u/Łódź-Straße ĳ.txt", "/home/u/Łódź-Straße ĳ.txt"},
    {"/home/u/party \xF0\x9F\x98\x80.png", "/home/u/party U+1F600.png"},
    {"/home/u/\xE0\xB4\x85kshara.txt", "/home/u/U+0D05kshara.txt"},
    {"/home/u/tab\there.txt", "/home/u/tabU+0009here.txt"},
};

// Puts all the names into one report, so that several fonts and both writing directions meet in
// the same document, and then looks for each name at the start of an extracted line.
TEST_F(PdfReportTest, NamesInEveryScriptAreDrawnInEmbeddedFontsAndReadBackExactly)
{
    for (int language : {0, 3}) {
        SCOPED_TRACE(language);
        ReportData data = baseRun(QStringLiteral("77"), QStringLiteral("2"), int(std::size(kScriptNames)), 0, language);
        for (const ScriptName& n : kScriptNames)
            data.files.push_back({QString(), QString::fromUtf8(n.name), QStringLiteral("Completed"),
                                  QStringLiteral("2048"), QString()});
        // Index 9 is the Erasure Person row of baseRun. The value mixes Cyrillic, Greek and
        // Hebrew, so a single summary field also has to cope with several scripts.
        data.user[9].ErasurePerson = QStringLiteral("Анна Σοφία אבי");
        const PdfReportResult result = WritePdfReport(data, identity);
        ASSERT_TRUE(result.isSigned) << result.error.toStdString();
        const QString path = write(QStringLiteral("scripts_%1.pdf").arg(language), result.bytes);

        int rc = -1;
        const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &rc);
        EXPECT_EQ(rc, 0) << check.toStdString();
        const QString sig = run(QStringLiteral("pdfsig"), {path});
        EXPECT_TRUE(sig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << sig.toStdString();
        EXPECT_TRUE(sig.contains(QStringLiteral("Total document signed"))) << sig.toStdString();

        const QString fonts = run(QStringLiteral("pdffonts"), {path});
        // Both fonts are needed in either language, because the list always has a Japanese name
        // beside the Arabic, Hebrew, Cyrillic and Greek ones. The blank required after the name
        // keeps a variant such as a bold face from matching.
        for (const char* font : {"DejaVuSans", "IPAGothic"})
            EXPECT_TRUE(fonts.contains(QRegularExpression(
                QStringLiteral("\\n[A-Z]{6}\\+%1\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes").arg(QLatin1String(font)))))
                << font << "\n" << fonts.toStdString();

        const QString plain = dir.filePath(QStringLiteral("scripts_%1_plain.pdf").arg(language));
        run(QStringLiteral("qpdf"), {QStringLiteral("--decrypt"), path, plain}, &rc);
        ASSERT_EQ(rc, 0);
        // pdftotext marks the right-to-left runs it turned back with embedding controls.
        QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), plain, QStringLiteral("-")});
        // These invisible controls would sit in front of or inside a name and break the comparison
        // with the start of the line.
        text.remove(QRegularExpression(QStringLiteral("[\\x{202a}-\\x{202e}]")));
        const QStringList lines = text.split(u'\n');
        for (const ScriptName& n : kScriptNames) {
            // The recorded 2048 bytes are shown as 2048 / 1024 = 2.00 KB. Requiring the size and
            // the colon right after the name proves that the name ended where it should and that
            // the row did not wrap.
            const QString expected = QString::fromUtf8(n.extracted) + QStringLiteral(" (2.00 KB):");
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(expected); }))
                << expected.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_TRUE(text.contains(QStringLiteral("Анна Σοφία אבי"))) << text.toStdString();
        // Neither a question mark nor U+FFFD occurs in the names or summary values, so finding one
        // means that a character was lost in a conversion on the way into the PDF.
        EXPECT_FALSE(text.contains(u'?')) << text.toStdString();
        EXPECT_FALSE(text.contains(QChar(0xfffd))) << text.toStdString();
    }
}

// The summary's labels and values, as text extraction finds them on the first page: no two
// words touch or overlap, and every value is a word of its own (a label running into its value
// would make one word of both, touch it or overlap it).
TEST_F(PdfReportTest, LabelsNeverRunIntoTheirValuesInAnyLanguage)
{
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // Covers the seven languages, 0 to 6, since the labels differ in length from one to the next
    // and a long one is what would reach its value.
    for (int language = 0; language < 7; ++language) {
        SCOPED_TRACE(language);
        // The counts differ from each other, 2417, 2410 and 7, so a value found below can't be
        // another one in its place. A single file row keeps the report short; the total shown has
        // to come from the process rows, not from the length of the list.
        ReportData data = baseRun(QStringLiteral("4711"), QStringLiteral("2"), 2417, 7, language);
        data.files = {{QString(), QStringLiteral("/home/u/a.txt"), QStringLiteral("Completed"), QStringLiteral("1"), QString()}};
        const PdfReportResult result = WritePdfReport(data, identity);
        ASSERT_TRUE(result.isSigned) << result.error.toStdString();
        const QString path = write(QStringLiteral("labels_%1.pdf").arg(language), result.bytes);
        const QString plain = dir.filePath(QStringLiteral("labels_%1_plain.pdf").arg(language));
        int rc = -1;
        run(QStringLiteral("qpdf"), {QStringLiteral("--decrypt"), path, plain}, &rc);
        ASSERT_EQ(rc, 0);
        const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                                QStringLiteral("-l"), QStringLiteral("1"), plain, QStringLiteral("-")});
        struct Box { double x0, y0, x1, y1; QString text; };
        std::vector<Box> words;
        // A word is left out when its hyphens make up its whole length. "host-1" has one hyphen in
        // six characters and stays in.
        for (const QRegularExpressionMatch& m : word.globalMatch(boxes)) {
            // The signature lines are dashes drawn just above their captions; their boxes
            // reach into the captions' without the glyphs meeting.
            if (m.captured(5).count(u'-') == m.captured(5).size())
                continue;
            words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5)});
        }
        // Guards the pair loop, which would pass without checking anything if no words had been
        // read.
        ASSERT_GT(words.size(), 40u);
        // Words that share a line stand apart by at least a narrow blank; words of different
        // lines never overlap (a wrapped label's second line would reach the next row).
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i + 1; j < words.size(); ++j) {
                const Box& a = words[i];
                const Box& b = words[j];
                // The height that the two boxes have in common. Boxes from 100 to 110 and from 108
                // to 118 share 2 points and are compared; a shared height of up to half a point is
                // taken as two separate lines that merely touch.
                const double down = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                if (down <= 0.5)
                    continue;
                // The blank between the boxes, whichever stands on the left: 50 to 90 and 92 to
                // 120 give 92 - 90 = 2. It is negative when they overlap sideways, so one
                // comparison catches both touching and overlapping words.
                const double gap = std::max(a.x0, b.x0) - std::min(a.x1, b.x1);
                EXPECT_GE(gap, 1.5) << a.text.toStdString() << " and " << b.text.toStdString();
            }
        // The comparison is with the whole word, which matters for "7": as a part it would also be
        // found in 2417. The ampersand is written as an entity because the -bbox output is markup
        // and the pattern takes the word from it undecoded.
        for (const char* value : {"2417", "2410", "7", "4711", "3.1.0", "0123456789abcdef0123456789abcdef",
                                  "host-1", "00:11:22:33:44:55", "Acme", "12", "R&amp;D", "品質保証"}) {
            const bool alone = std::any_of(words.begin(), words.end(),
                                           [&](const Box& b) { return b.text == QString::fromUtf8(value); });
            EXPECT_TRUE(alone) << value << " is not a word of its own:\n" << boxes.toStdString();
        }
    }
}

// A wrong password gives an identity that isn't valid, and the writer then still returns a
// complete document with isSigned false and the reason in error. Callers therefore have to look at
// isSigned: bytes that aren't empty don't mean that the report was signed.
TEST_F(PdfReportTest, WithoutAUsableCertificateTheReportSaysItIsUnsignedAndIsStillProtected)
{
    QString error;
    const ReportSigningIdentity wrong =
        LoadReportSigningIdentity(certificate, password + QStringLiteral("x"), &error);
    EXPECT_FALSE(wrong.isValid());
    EXPECT_FALSE(error.isEmpty());

    const PdfReportResult result = WritePdfReport(fewFiles(0), wrong);
    EXPECT_FALSE(result.isSigned);
    EXPECT_FALSE(result.error.isEmpty());
    ASSERT_FALSE(result.bytes.isEmpty());
    const QString path = write(QStringLiteral("unsigned.pdf"), result.bytes);
    int rc = -1;
    run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &rc);
    EXPECT_EQ(rc, 0);
    const QString sig = run(QStringLiteral("pdfsig"), {path});
    EXPECT_TRUE(sig.contains(QStringLiteral("does not contain any signatures"))) << sig.toStdString();
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("print:yes copy:no change:no addNotes:no algorithm:AES-256")));
}

TEST_F(PdfReportTest, TwoReportsOfOneRunDifferInTheirOwnerPassword)
{
    // A fixed or empty owner password would let anyone lift the print-only restriction; each
    // report gets its own random one, so two reports of the same run never share the /O entry.
    const PdfReportResult a = WritePdfReport(fewFiles(0), identity);
    const PdfReportResult b = WritePdfReport(fewFiles(0), identity);
    ASSERT_TRUE(a.isSigned && b.isSigned);
    const QString pa = write(QStringLiteral("a.pdf"), a.bytes);
    const QString pb = write(QStringLiteral("b.pdf"), b.bytes);
    // Follows the trailer to the encryption dictionary: "/Encrypt 12 0 R" leads to
    // --show-object=12,0. Should a pattern find nothing, the lambda returns an empty string, and
    // two empty strings fail the comparison at the end as well.
    auto ownerEntry = [&](const QString& path) {
        const QString trailer = run(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), path});
        const QRegularExpressionMatch ref =
            QRegularExpression(QStringLiteral("/Encrypt (\\d+) (\\d+) R")).match(trailer);
        EXPECT_TRUE(ref.hasMatch()) << trailer.toStdString();
        const QString dict = run(QStringLiteral("qpdf"), {QStringLiteral("--show-object=%1,%2").arg(ref.captured(1), ref.captured(2)), path});
        // The blank after /O keeps the longer key /OE from matching. qpdf may print the string in
        // hex or in parentheses, so both forms are accepted.
        const QRegularExpressionMatch o = QRegularExpression(QStringLiteral("/O (<[0-9a-f]+>|\\([^)]*\\))")).match(dict);
        EXPECT_TRUE(o.hasMatch()) << dict.toStdString();
        return o.captured(1);
    };
    EXPECT_NE(ownerEntry(pa), ownerEntry(pb));
}

TEST_F(PdfReportTest, PicturesStandOnTheirPagesAndAnUnreadableOneIsLeftOutWithANote)
{
    // RGB32 has no alpha channel. pdfimages lists a soft mask as a row of its own, so a picture
    // with transparency could upset the counts per page below.
    QImage picture(60, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixelColor(10, 10, Qt::blue);
    const QString png = dir.filePath(QStringLiteral("mark.png"));
    ASSERT_TRUE(picture.save(png));
    ReportData data = manyFiles(0);
    // One file serves as both watermark and logo. The two signature pictures fail in different
    // ways, one path that doesn't exist and one that exists but is a folder; each must give one
    // note and neither may stop the report or its signature.
    data.watermarkPath = png;
    data.rightLogoPath = png;
    data.technicianSignaturePath = dir.filePath(QStringLiteral("missing.png"));
    data.validatorSignaturePath = dir.path();   // a folder, not a picture
    const PdfReportResult result = WritePdfReport(data, identity);
    ASSERT_TRUE(result.isSigned) << result.error.toStdString();
    EXPECT_EQ(result.notes.size(), 2) << result.notes.join(u'\n').toStdString();
    EXPECT_TRUE(result.notes.join(u'\n').contains(data.technicianSignaturePath));
    const QString path = write(QStringLiteral("pictures.pdf"), result.bytes);
    const QString plain = dir.filePath(QStringLiteral("pictures_plain.pdf"));
    int rc = -1;
    run(QStringLiteral("qpdf"), {QStringLiteral("--decrypt"), path, plain}, &rc);
    ASSERT_EQ(rc, 0);
    // Watermark and footer logo on every page, the top logo on the first as well.
    const QString list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), plain});
    QMap<int, int> perPage;
    // The first two lines are the column heads and a rule. In the others the first cell is the
    // page number; the empty piece after the last line feed splits into a single cell and is
    // passed over by the size check.
    for (const QString& line : list.split(u'\n').mid(2)) {
        const QStringList cells = line.simplified().split(u' ');
        if (cells.size() > 2)
            ++perPage[cells[0].toInt()];
    }
    // The map gets a page only when a picture is listed for it, so equal sizes mean that no page
    // is without one. A signature picture drawn in spite of its bad path would raise a count
    // below.
    ASSERT_EQ(perPage.size(), result.pageCount) << list.toStdString();
    EXPECT_EQ(perPage.value(1), 3);
    for (int page = 2; page <= result.pageCount; ++page)
        EXPECT_EQ(perPage.value(page), 2) << page;
}

// Written to the file it is saved as: the document is whole and signed, the work files made
// beside it while it was made are gone, and a device that refuses the document gets none.
TEST_F(PdfReportTest, WrittenToItsFileTheReportIsWholeSignedAndLeavesNoWorkFileBeside)
{
    const QString folder = dir.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("report.pdf"));
    const ReportData data = manyFiles(3);
    PdfReportResult result;
    // The callback writes straight to the device it is handed and reports failure when nothing was
    // written. The result is declared outside so that the checks below can see it after the save
    // has finished.
    const ReportSaveResult saved = WriteReportFile(path, [&](QIODevice& out, QString* error) {
        result = WritePdfReport(data, identity, out);
        *error = result.error;
        return result.size > 0;
    });
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    EXPECT_TRUE(result.isSigned) << result.error.toStdString();
    // Written to a device, the report is described by size and leaves bytes empty; that size must
    // equal the length of the finished file.
    EXPECT_TRUE(result.bytes.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), result.size);
    // Hidden and system entries are listed too, as a work file with a leading dot would otherwise
    // go unnoticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("report.pdf")});
    int rc = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &rc);
    EXPECT_EQ(rc, 0) << check.toStdString();
    const QString sig = run(QStringLiteral("pdfsig"), {path});
    EXPECT_TRUE(sig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << sig.toStdString();
    EXPECT_TRUE(sig.contains(QStringLiteral("Total document signed"))) << sig.toStdString();
    const QString pages = run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}, &rc);
    EXPECT_EQ(pages.trimmed().toInt(), result.pageCount);

    // A buffer opened for reading refuses every write, which stands in for a target that can't
    // take the document. The result must then say so in all three members: size 0, not signed, and
    // an error text.
    QBuffer refusing;
    ASSERT_TRUE(refusing.open(QIODevice::ReadOnly));
    const PdfReportResult refused = WritePdfReport(data, identity, refusing);
    EXPECT_EQ(refused.size, 0);
    EXPECT_FALSE(refused.isSigned);
    EXPECT_FALSE(refused.error.isEmpty());
}

TEST_F(PdfReportTest, ALanguageOutsideTheSevenWritesNothing)
{
    ReportData d = fewFiles(0);
    // Valid languages are 0 to 6, so 7 is the first value past the end. It is set after the data
    // was built, which leaves everything else in the report valid.
    d.language = 7;
    const PdfReportResult result = WritePdfReport(d, identity);
    EXPECT_TRUE(result.bytes.isEmpty());
}

TEST_F(PdfReportTest, AnEarlierPdfOfTheSameRunIsReplacedWithoutAsking)
{
    const ReportData data = fewFiles(0);
    const PdfReportResult first = WritePdfReport(data, identity);
    bool asked = false;
    // The callback notes that it was called and answers no. The second save must succeed all the
    // same, which shows that the replacement didn't depend on the answer.
    const ConfirmReplace confirm = [&](const QString&) { asked = true; return false; };
    ASSERT_TRUE(SaveReportFile(dir.path(), data, ReportFormat::Pdf, first.bytes, confirm).ok);
    const PdfReportResult second = WritePdfReport(data, identity);
    const ReportSaveResult saved = SaveReportFile(dir.path(), data, ReportFormat::Pdf, second.bytes, confirm);
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    EXPECT_FALSE(asked);
    // The leading 1024 is the run's reportId. Both saves lead to this one name, which is why the
    // second meets the file of the first.
    EXPECT_EQ(QFileInfo(saved.path).fileName(), u"1024_Erase_File_And_Folder.pdf");
}

TEST(ReportCertificate, IsPrivateNeverReplacedAndOpensOnlyWithItsPassword)
{
    QTemporaryDir dir;
    // The folder "sub" doesn't exist yet, so creating the certificate has to create its folder as
    // well.
    const QString path = dir.filePath(QStringLiteral("sub/morvane.pfx"));
    const QString password = NewCertificatePassword();
    EXPECT_GE(password.size(), 40);
    EXPECT_NE(password, NewCertificatePassword());
    QString error;
    ASSERT_TRUE(CreateReportCertificate(path, password, QStringLiteral("A"), &error)) << error.toStdString();
    // Masks out the read and write bits of group and others and expects none of them to be left;
    // the owner's own bits are not looked at.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                               | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // A second certificate at the same path must be refused and the bytes on disk must stay as
    // they were. Reports are signed with the key in this file, and its password would no longer
    // open it if it were replaced.
    EXPECT_FALSE(CreateReportCertificate(path, NewCertificatePassword(), QStringLiteral("B"), &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    EXPECT_TRUE(LoadReportSigningIdentity(path, password, &error).isValid()) << error.toStdString();
    EXPECT_FALSE(LoadReportSigningIdentity(path, QStringLiteral("wrong"), &error).isValid());
    EXPECT_FALSE(LoadReportSigningIdentity(dir.filePath(QStringLiteral("missing.pfx")), password, &error).isValid());

    // openssl reads it as PKCS#12 with the same password: a user can inspect or export it.
    int rc = -1;
    // The exit status is the check here: openssl fails when the password doesn't open the file.
    // With -nokeys the private key isn't printed into the output.
    run(QStringLiteral("openssl"), {QStringLiteral("pkcs12"), QStringLiteral("-in"), path, QStringLiteral("-nokeys"),
                                    QStringLiteral("-passin"), QStringLiteral("pass:") + password}, &rc);
    EXPECT_EQ(rc, 0);
}

} // namespace
