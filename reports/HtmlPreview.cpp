/*
 * Builds the preview as one HTML page in a string: logos and title, then sections of label and
 * value cells, then a footer. The Page helper keeps two ways of adding text apart, raw for markup
 * and value for anything to be shown, which is escaped. Values come from the run's records through
 * two short lambdas, and labels from the translated tables in the report's language. The process
 * type decides how the total is labelled and whether disks are listed. A language outside the
 * range gives an empty result instead of a page.
 */
#include "reports/HtmlPreview.h"

#include "reports/ReportLabels.h"

#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QDir>
#include <QUrl>

namespace {

// One per row of the preview's labels in the report labels table, in their order.
enum HtmlText {
    // The number of a name is passed to ReportLabels as its row, so a name added or moved here
    // needs the same change in the table. hType0 to hType3 must stay consecutive, because the
    // process type is added to hType0. hHtmlTextCount stays last to equal the number of rows.
    hStatus, hMode, hScheduled, hReportInformation, hReportId, hReportDate, hDigitalIdentifier,
    hSoftwareVersion, hErasureSummary, hType0, hType1, hType2, hType3, hSuccessful, hFailed,
    hHardwareSoftware, hOs, hOsVersion, hComputerName, hMacAddress, hManufacturer,
    hProcessSummary, hStartTime, hEndTime, hMethod, hVerification, hValidationDetails,
    hErasedBy, hDepartment, hValidatedBy, hFooter1, hFooter2, hHtmlTextCount
};

const char* const kStyle[] = {
    "body{ font-size: 11px; font-family:'Helvetica', Arial, sans-serif; color: #000; line-height: 1.1; }",
    "table{ line-height: 1; border-collapse: collapse; margin: 0 auto; padding : 0; }",
    "td{ padding-bottom: 3px; }",
    ".pb15{ padding-bottom: 3px; word-wrap: break-word; word-break: break-all; }.pb0{ padding-bottom: 0px; }",
    ".sub-heading{ font-weight: normal; padding-bottom: 5px; }",
    ".heading{ font-size: 12px; color: #000000; font-weight: bold; padding: 10px 0 10px; }",
    ".width-1 { width: 110px; }",
    ".width-4 { width: 310px; }",
    ".green-text{ color: #07730d; }",
    ".red-text{ color: #ff0000; }",
};

// A local image as a file URL. Only an absolute file name gives a source: an empty setting, a
// relative name or an address ("http://...") gives none, so the page never asks the network
// for anything.
QString imageUrl(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return QString();
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Collects the page in the order of the calls. It does not check that tags match: a caller that
// opens a row or table must also close it.
class Page
{
public:
    explicit Page(int language) : m_language(language) {}
    QString text(HtmlText id) const
    {
        return ReportLabels::instance().text(ReportLabels::Html, id, m_language);
    }
    // For markup only, since nothing is escaped. Text from a record or a setting has to go through
    // value().
    void raw(const char* s) { m_out += QString::fromUtf8(s); }
    void raw(const QString& s) { m_out += s; }
    void value(const QString& s) { m_out += HtmlEscaped(s); }
    // Spans five columns, the width used by the title row as well, and writes a complete row, so
    // the row before it must be closed first.
    void heading(HtmlText id)
    {
        raw("<tr><td valign=\"top\" class=\"heading\" colspan=\"5\"><strong>");
        value(text(id));
        raw("</strong></td></tr>");
    }
    void label(HtmlText id) { label(text(id)); }
    void label(const QString& s)
    {
        raw("<td valign=\"top\" class=\"width-1 sub-heading\">");
        value(s);
        raw("</td>");
    }
    // No value writes no cell at all, so whatever follows in that row moves one column to the
    // left; an empty text still writes an empty cell. The class name goes in unescaped and is
    // meant for fixed names only.
    void cell(const std::optional<QString>& v, const char* cls = "width-4")
    {
        if (!v)
            return;
        raw(QStringLiteral("<td valign=\"top\" class=\"%1\">").arg(QString::fromLatin1(cls)));
        value(*v);
        raw("</td>");
    }
    // The encoding has to agree with the charset named in the page's head.
    QByteArray bytes() const { return m_out.toUtf8(); }

private:
    int m_language;
    QString m_out;
};

} // namespace

// Works through the text once, so the ampersand of an entity it has just written is not escaped
// again: a<b becomes a&lt;b. Both kinds of quotation mark are replaced, which makes the result
// usable inside an attribute as well as between tags.
QString HtmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray WriteHtmlPreview(const ReportData& data)
{
    // Checked before any label is looked up, since the language is used to select texts in both
    // tables.
    if (data.language < 0 || data.language > 6)
        return QByteArray();
    Page p(data.language);
    auto proc = [&](const char* key) { return data.processValue(QString::fromLatin1(key)); };
    auto user = [&](const char* key) { return data.userValue(QString::fromLatin1(key)); };

    // The content security policy forbids every fetch but local files, also for a value that
    // slipped through as markup.
    p.raw("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "img-src file:; style-src 'unsafe-inline'\">"
          "<title>");
    p.value(data.header.isEmpty() ? QStringLiteral("Vantrell File Report") : data.header);
    p.raw("</title><style>");
    for (const char* rule : kStyle)
        p.raw(rule);
    p.raw("</style></head><body>");
    p.raw("<table align=\"center\" width=\"800\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
          "style=\"border:none;\">");
    p.raw("<tr><td colspan=\"2\" align=\"left\">");
    // Without a usable path the image is left out but its cell stays, so the other logo keeps its
    // place.
    if (const QString top = imageUrl(data.topLogoPath); !top.isEmpty()) {
        p.raw("<img src=\"");
        p.value(top);
        p.raw("\" alt=\"logo\" height=\"48\" width=\"170\">");
    }
    p.raw("</td><td></td><td colspan=\"2\" align=\"right\">");
    // Kept for the rest of the function because the footer shows the same logo again, smaller.
    const QString right = imageUrl(data.rightLogoPath);
    if (!right.isEmpty()) {
        p.raw("<img src=\"");
        p.value(right);
        p.raw("\" alt=\"logo\" height=\"48\" width=\"170\">");
    }
    p.raw("</td></tr>");
    p.raw("<tr><td align=\"center\" valign=\"top\" colspan=\"5\" "
          "style=\"border-bottom:1px solid #000000; padding-top:0px;\"></td></tr>");
    p.raw("<tr><td style=\"padding:20px 0 15px; text-align:center; font-size:16px; "
          "text-transform:capitalize; font-weight:600; color:#000000\" colspan=\"5\">");
    p.value(data.header.isEmpty() ? QStringLiteral("Vantrell File Report") : data.header);
    p.raw("</td></tr>");

    p.raw("<tr><td valign=\"top\" class=\"width-4 heading\"><strong>");
    p.value(p.text(hStatus));
    p.raw("</strong></td>");
    // The word shown is the stored status, while the colour follows outcome(). The two are
    // separate, so a record can carry any status text and still be red.
    if (std::optional<QString> status = proc("Status"))
        // Green says the run completed: a stopped, failed or half-recorded run is red.
        p.cell(status, data.outcome() == ReportData::Outcome::Completed
                           ? "width-4 heading green-text"
                           : "width-4 heading red-text");
    p.raw("<td valign=\"top\" class=\"width-4 heading\"><strong>");
    p.value(p.text(hMode));
    p.raw("</strong></td>");
    if (std::optional<QString> mode = proc("Process Mode")) {
        QString word;
        if (*mode == u"1")
            word = QStringLiteral(" Standard");
        else if (*mode == u"0")
            word = QStringLiteral(" Right Click");
        else if (*mode == u"2")
            word = p.text(hScheduled);
        // An unknown mode code leaves word empty, and then no cell is written. The leading space
        // in the two fixed words separates them from the label.
        if (!word.isEmpty())
            p.cell(word, "width-4 heading green-text");
    }
    p.raw("</tr>");

    p.heading(hReportInformation);
    p.raw("<tr>");
    p.label(hReportId);
    p.cell(proc("ProcessID"));
    p.label(hReportDate);
    p.cell(data.reportDate);
    p.raw("</tr><tr>");
    p.label(hDigitalIdentifier);
    p.cell(user("Digital Signature"));
    p.label(hSoftwareVersion);
    p.cell(user("Software Version"));
    p.raw("</tr>");

    p.heading(hErasureSummary);
    p.raw("<tr>");
    const QString type = data.processType();
    if (type.size() == 1 && type[0] >= u'0' && type[0] <= u'3') {
        // The digit is used as an offset: type "2" gives hType0 + 2, which is hType2. The test
        // above limits the offset to 0 to 3; without it another type would pick an unrelated
        // label.
        p.label(HtmlText(hType0 + (type[0].unicode() - u'0')));
        p.cell(proc("Total Files"));
    } else if (type == u"6") {
        // Type 6 has no row among the hType labels, so its label comes from the general string
        // table, and the colon is added here.
        p.label(StringTable::instance().text(data.language, ids::kReportEraseDisk) + u':');
        p.cell(proc("Total Files"));
    }
    p.label(hSuccessful);
    p.cell(proc("Succesfull Erased"), "width-4 green-text");
    p.label(hFailed);
    p.cell(proc("Failed To Erase"), "width-4 red-text");
    p.raw("</tr>");
    if (type == u"6") {
        // A disk run names its disk here: the preview has no detail pages.
        const StringTable& texts = StringTable::instance();
        auto label = [&](int id) { return texts.text(data.language, id) + u':'; };
        // A disk takes two table rows, name and size in the first and serial number in the second.
        // A run without volumes adds nothing.
        for (const VolumeDataRow& v : data.volumes) {
            const DiskRowText disk = DiskOfRow(v);
            p.raw("<tr>");
            p.label(label(ids::kReportDisk));
            p.cell(disk.name);
            p.label(label(ids::kReportDiskSize));
            p.cell(disk.size);
            p.raw("</tr><tr>");
            p.label(label(ids::kReportSerialNumber));
            p.cell(disk.serial);
            p.raw("</tr>");
        }
    }

    p.heading(hHardwareSoftware);
    p.raw("<tr>");
    p.label(hOs);
    p.cell(user("OS Name"));
    p.label(hOsVersion);
    p.cell(user("OS Version"));
    p.raw("</tr><tr>");
    p.label(hComputerName);
    p.cell(user("Computer Name"));
    p.label(hMacAddress);
    p.cell(user("MacAddress"));
    p.raw("</tr><tr>");
    p.label(hManufacturer);
    p.cell(user("Manufacturer"));
    p.raw("</tr>");

    p.heading(hProcessSummary);
    p.raw("<tr>");
    p.label(hStartTime);
    p.cell(proc("ProcessStart Time"));
    p.label(hEndTime);
    p.cell(proc("ProcessEnd Time"));
    p.raw("</tr><tr>");
    p.label(hMethod);
    // The record only tells whether a method was stored; the text shown is algorithmName. Without
    // a stored value the label stands alone. Verification below follows the same rule.
    if (user("Wiping Algorithm"))
        p.cell(data.algorithmName);
    p.label(hVerification);
    if (user("Verification"))
        p.cell(data.verificationName);
    p.raw("</tr>");

    p.heading(hValidationDetails);
    p.raw("<tr>");
    p.label(hErasedBy);
    p.cell(user("Erasure Person"));
    // This label is used twice: here for the department stored with the run, and below, beside the
    // validator, for the validator's department.
    p.label(hDepartment);
    p.cell(user("Department Name"));
    p.raw("</tr><tr>");
    p.label(hValidatedBy);
    p.cell(user("Validator Person"));
    p.label(hDepartment);
    p.cell(user("Validator Department"));
    p.raw("</tr>");

    // The note is fixed English text and not part of the label table, so it appears only for
    // language 0.
    if (data.language == 0)
        p.raw("<tr><td valign=\"center\" style=\"width: 100px; padding: 10px; padding-left: 0px \" "
              "colspan=\"6\">* To view complete report with annexure, you need to save it to your "
              "local computer.</td></tr>");
    // The empty rows leave space below the last section. The main table ends here, and the footer
    // is a table of its own with a different width.
    p.raw("<tr></tr><tr><td><br/></td></tr><tr><td><br/></td></tr></table>");

    p.raw("<table width=\"830\" align=\"center\" style=\"border:none;\" border=\"0\" "
          "cellspacing=\"0\" cellpadding=\"0\"><tbody><tr><td align=\"center\" valign=\"top\" "
          "style=\"border-bottom:1px solid #000000; padding-top:0px;\" colspan=\"4\"></td></tr>"
          "<tr><td valign=\"center\" style=\"width: 106px;\">");
    if (!right.isEmpty()) {
        p.raw("<img width=\"106\" height=\"33\" src=\"");
        p.value(right);
        p.raw("\">");
    }
    p.raw("</td><td valign=\"center\" style=\"width: 500px; padding: 12px;\" colspan=\"3\">");
    p.value(p.text(hFooter1));
    // A browser shows this line break as a space, so the two footer texts run on as one paragraph.
    p.raw("\r\n");
    p.value(p.text(hFooter2));
    p.raw("</td><td valign=\"center\" style=\"width: 100px; padding: 3px;\" colspan=\"2\"></td>"
          "</tr></tbody></table></body></html>");
    return p.bytes();
}
