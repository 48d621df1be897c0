/*
 * Turns a report record into nested Component elements and sends them to a device in blocks.
 * WriteXmlReport() checks the language, picks the root name and walks the record in document order
 * through an XmlOut, which escapes the text and holds the buffer. The process type picks both the
 * label of the total and the kind of rows in the detailed summary. XmlOut remembers a failed write
 * until the last flush, so only the final result tells whether the output is a report.
 */
#include "reports/XmlReport.h"

#include "reports/ReportLabels.h"

#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QBuffer>

namespace {

// Labels and section names: one per row of the XML's labels in the report labels table, in
// their order.
enum XmlText {
    // text() passes the value straight on as the row number, counted from 0, so an entry added or
    // moved here without the table shifts the labels after it.
    kStatus, kMode, kReportInformation, kReportId, kReportDate, kDigitalIdentifier,
    kSoftwareVersion, kErasureSummary, kEraseTraces, kEraseFreeSpace, kEraseFilesFolders,
    kEraseVolume, kSuccessful, kFailed, kHardwareSoftware, kOs, kOsVersion, kComputerName,
    kMacAddress, kManufacturer, kProcessSummary, kStartTime, kEndTime, kMethod, kVerification,
    kValidatorDetails, kErasedBy, kDepartment, kValidatedBy, kDetailedSummary, kFileName,
    kXmlTextCount
};

constexpr int kJapanese = 3;

// Escapes text for an attribute value or element content. Characters XML 1.0 cannot carry at
// all (most C0 controls, lone surrogates) become U+FFFD so that the document stays well-formed.
QString xmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One pass over the UTF-16 units, so what is added for one character is not escaped again.
        // A carriage return becomes a character reference because an XML parser would turn a bare
        // one into a line feed.
        const QChar c = text[i];
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'\r')
            out += QStringLiteral("&#13;");
        else if (c.unicode() < 0x20 && c != u'\t' && c != u'\n')
            out += QChar(0xFFFD);
        else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A valid pair is one character above U+FFFF: both halves are copied and the index
            // skips the second, which would otherwise count as a lone surrogate.
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            out += QChar(0xFFFD);
        else
            out += c;
    }
    return out;
}

// Gathers the document in m_out and passes it to the sink in blocks. The caller must pair each
// section() with an end(), as the nesting is not checked. The sink is held by reference and must
// outlive the object.
class XmlOut
{
public:
    XmlOut(int language, QIODevice& sink) : m_language(language), m_sink(sink) {}
    QString text(XmlText id) const
    {
        return ReportLabels::instance().text(ReportLabels::Xml, id, m_language);
    }
    void section(const QString& name)
    {
        m_out += QStringLiteral("<Component name = \"") + xmlEscaped(name) + QStringLiteral("\" >");
    }
    void end() { m_out += QStringLiteral("</Component>"); }
    void leaf(const QString& label, const QString& value)
    {
        m_out += QStringLiteral("<Component name = \"") + xmlEscaped(label)
                 + QStringLiteral("\" type =\"string\">") + xmlEscaped(value)
                 + QStringLiteral("</Component>");
        // The limit is 32768 UTF-16 units, not bytes. Flushing just after a closing tag keeps a
        // surrogate pair from being split between two conversions. The result can be ignored
        // because flush() remembers a failure.
        if (m_out.size() >= (32 << 10))
            flush();
    }
    // An absent value leaves the element out; a present but empty one still gives an empty leaf.
    void leaf(XmlText id, const std::optional<QString>& value)
    {
        if (value)
            leaf(text(id), *value);
    }
    void raw(const QString& s) { m_out += s; }
    // Hands what is gathered to the sink; false once the sink refused a write.
    bool flush()
    {
        const QByteArray bytes = m_out.toUtf8();
        m_out.clear();
        // A short write counts as a failure. After one, nothing more is written, but the buffer is
        // still emptied, so it does not grow with the rest of the report.
        if (!m_failed && m_sink.write(bytes) != bytes.size())
            m_failed = true;
        return !m_failed;
    }

private:
    int m_language;
    QIODevice& m_sink;
    QString m_out;
    bool m_failed = false;
};

} // namespace

// The accepted name goes into the root tags unescaped, so anything that could break a tag is
// refused: "Report_1" passes, while "1Report", "File Report" and "XmlReport" do not.
bool IsXmlName(const QString& text)
{
    if (text.isEmpty())
        return false;
    // A conservative subset of XML names: letters (any script), digits, "_", "-", "."; it starts
    // with a letter or "_" and does not start with "xml" in any case (reserved).
    if (text.startsWith(QStringLiteral("xml"), Qt::CaseInsensitive))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool start = c.isLetter() || c == u'_';
        if (i == 0 ? !start : !(start || c.isDigit() || c == u'-' || c == u'.'))
            return false;
        if (c.isSurrogate())
            return false;
    }
    return true;
}

QByteArray WriteXmlReport(const ReportData& data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    // On failure the partly filled buffer and the error text are both dropped.
    if (!WriteXmlReport(data, buffer, &error))
        return QByteArray();
    return bytes;
}

bool WriteXmlReport(const ReportData& data, QIODevice& out, QString* error)
{
    // Checked before anything is written. The range also keeps the index into the seven entries of
    // kFileWords valid. error must not be null, as it is stored to without a test.
    if (data.language < 0 || data.language > 6) {
        *error = QStringLiteral("no report language %1").arg(data.language);
        return false;
    }
    const int lang = data.language;
    XmlOut x(lang, out);
    const QString root =
        IsXmlName(data.header) ? data.header : QStringLiteral("Vantrell_File_Report");
    x.raw(u'<' + root + u'>');

    // An aborted run takes its label from language 0, English, whatever the report's language. The
    // value itself is written as stored.
    if (std::optional<QString> status = data.processValue(QStringLiteral("Status")))
        x.leaf(*status == u"Aborted" ? ReportLabels::instance().text(ReportLabels::Xml, kStatus, 0) : x.text(kStatus),
               *status);
    if (std::optional<QString> mode = data.processValue(QStringLiteral("Process Mode"))) {
        const bool english = lang == 0;
        // The spaces around the word are part of the value. A mode other than 0, 1 or 2 leaves
        // word empty, and then no leaf is written.
        QString word;
        if (*mode == u"1")
            word = QStringLiteral(" Standard ");
        else if (*mode == u"0")
            word = QStringLiteral(" Right Click ");
        else if (*mode == u"2")
            word = english ? QStringLiteral(" Scheduled ") : QStringLiteral(" Scheduler ");
        if (!word.isEmpty())
            x.leaf(x.text(kMode), word);
    }
    x.section(x.text(kReportInformation));
    // isReportOf() in ReportFiles.cpp searches only the first 1 MiB of an existing file for the
    // report id, so this leaf belongs ahead of the long detail rows.
    x.leaf(kReportId, data.processValue(QStringLiteral("ProcessID")));
    x.leaf(x.text(kReportDate), data.reportDate);
    x.leaf(kDigitalIdentifier, data.userValue(QStringLiteral("Digital Signature")));
    x.leaf(kSoftwareVersion, data.userValue(QStringLiteral("Software Version")));
    x.end();

    const QString type = data.processType();
    x.section(x.text(kErasureSummary));
    // The process type decides the label of this one count; with a type not listed here the count
    // is left out.
    if (std::optional<QString> total = data.processValue(QStringLiteral("Total Files"))) {
        if (type == u"0")
            x.leaf(kEraseTraces, total);
        else if (type == u"1")
            x.leaf(kEraseFreeSpace, total);
        else if (type == u"2")
            x.leaf(kEraseFilesFolders, total);
        else if (type == u"3")
            x.leaf(kEraseVolume, total);
        else if (type == u"6")
            x.leaf(StringTable::instance().text(lang, ids::kReportEraseDisk) + u':', *total);
    }
    x.leaf(kSuccessful, data.processValue(QStringLiteral("Succesfull Erased")));
    x.leaf(kFailed, data.processValue(QStringLiteral("Failed To Erase")));
    x.end();

    x.section(x.text(kHardwareSoftware));
    x.leaf(kOs, data.userValue(QStringLiteral("OS Name")));
    x.leaf(kOsVersion, data.userValue(QStringLiteral("OS Version")));
    x.leaf(kComputerName, data.userValue(QStringLiteral("Computer Name")));
    x.leaf(kMacAddress, data.userValue(QStringLiteral("MacAddress")));
    x.leaf(kManufacturer, data.userValue(QStringLiteral("Manufacturer")));
    x.end();

    x.section(x.text(kProcessSummary));
    x.leaf(kStartTime, data.processValue(QStringLiteral("ProcessStart Time")));
    x.leaf(kEndTime, data.processValue(QStringLiteral("ProcessEnd Time")));
    // The record's value only decides whether the leaf appears; the text written is
    // data.algorithmName. Verification below works the same way.
    if (data.userValue(QStringLiteral("Wiping Algorithm")))
        x.leaf(x.text(kMethod), data.algorithmName);
    if (data.userValue(QStringLiteral("Verification")))
        x.leaf(x.text(kVerification), data.verificationName);
    x.end();

    x.section(x.text(kValidatorDetails));
    x.leaf(kErasedBy, data.userValue(QStringLiteral("Erasure Person")));
    x.leaf(kDepartment, data.userValue(QStringLiteral("Department Name")));
    x.leaf(kValidatedBy, data.userValue(QStringLiteral("Validator Person")));
    // The department label is used twice, so only its position after the eraser or the validator
    // tells whose it is.
    x.leaf(kDepartment, data.userValue(QStringLiteral("Validator Department")));
    x.end();

    // Detail labels: Japanese translates them all, the other languages only the file name.
    const bool ja = lang == kJapanese;
    auto detail = [ja](const char* english, const char* japanese) {
        return QString::fromUtf8(ja ? japanese : english);
    };
    x.section(x.text(kDetailedSummary));
    if (type == u"0" || type == u"2") {
        static const char* const kFileWords[] = {"File", "Datei", "Dossier", "ファイル",
                                                 "Archivo", "file", "het dossier"};
        int n = 0;
        // Each row is written as it is read, so a long file list is not gathered here. Headings
        // join word and number without a space: File0, File1 and so on.
        const bool read = data.forEachFile([&](const FileDataRow& f) {
            x.section(QString::fromUtf8(kFileWords[lang]) + QString::number(n));
            if (ja)
                x.leaf(QStringLiteral("ファイル:"), QString::number(n));
            ++n;
            x.leaf(x.text(kFileName), f.FileName);
            x.leaf(detail("File Path:", "ファイルパス:"), f.FilePath);
            // English shows whole kilobytes; the other languages the stored byte count.
            x.leaf(detail("File Size:", "ファイルサイズ:"),
                   lang == 0 ? QString::number(LeadingNumber(f.FileSize) / 1024) + QStringLiteral(" KB")
                             : f.FileSize);
            x.leaf(detail("File Status:", "ファイルの状態:"), f.FileStatus);
            x.end();
        }, error);
        // The open elements stay unclosed, as the output is given up; forEachFile() was handed
        // error for the reason.
        if (!read)
            return false;
    } else if (type == u"1") {
        int n = 0;
        for (const DeletedDataRow& d : data.freeSpace) {
            x.section(detail("Volume ", "ボリューム ") + QString::number(n++));
            x.leaf(detail("Volume Lable:", "ボリュームラベル:"), d.DriveLabel);
            x.leaf(detail("Total Free Space:", "合計空き容量:"), d.TotalUnusedSpace);
            x.leaf(detail("Erased Free Space:", "消去された空き領域:"), d.ErasedUnusedSpace);
            x.leaf(detail("ERased Status:", "ERased ステータス:"), d.Status);
            x.end();
        }
    } else if (type == u"3") {
        int n = 0;
        for (const VolumeDataRow& v : data.volumes) {
            x.section(detail("Volume ", "ボリューム ") + QString::number(n));
            if (ja)
                x.leaf(QStringLiteral("ボリューム:"), QString::number(n));
            // Raised only after the Japanese leaf, so that the leaf shows the same number as the
            // section heading.
            ++n;
            x.leaf(detail("Volume Lable:", "ボリュームラベル:"), v.DriveLabel);
            x.leaf(detail("File System:", "ファイルシステム:"), v.FileSystem);
            x.leaf(detail("Total Sector:", "総セクター:"), v.TotalSector);
            x.leaf(detail("Total Erased Sector:", "総消去セクター:"), v.TotalErasedSector);
            x.leaf(detail("Erased Status:", "消去状態:"), v.Status);
            x.end();
        }
    } else if (type == u"6") {
        const StringTable& texts = StringTable::instance();
        auto label = [&](int id) { return texts.text(lang, id) + u':'; };
        int n = 0;
        for (const VolumeDataRow& v : data.volumes) {
            // Disk runs share data.volumes with volume runs; DiskOfRow() supplies the name, serial
            // number and size for such a row.
            const DiskRowText disk = DiskOfRow(v);
            x.section(texts.text(lang, ids::kReportDisk) + u' ' + QString::number(n++));
            x.leaf(label(ids::kReportDisk), disk.name);
            x.leaf(label(ids::kReportSerialNumber), disk.serial);
            x.leaf(label(ids::kReportDiskSize), disk.size);
            x.leaf(detail("Total Sector:", "総セクター:"), v.TotalSector);
            x.leaf(detail("Total Erased Sector:", "総消去セクター:"), v.TotalErasedSector);
            x.leaf(detail("Erased Status:", "消去状態:"), v.Status);
            x.end();
        }
    }
    x.end();

    x.raw(QStringLiteral("</") + root + u'>');
    // Sends the remainder and also reports any earlier failed write, since m_failed is not reset.
    if (!x.flush()) {
        *error = out.errorString();
        return false;
    }
    return true;
}
