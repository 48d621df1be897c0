// The run status in the reports: the worker stores the status word in the language the run was
// made in, and a run may also have failed or lost rows. The CSV names the outcome in English and
// the preview page colours it; neither ever shows a run as completed that was not.

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "reports/CsvReport.h"
#include "reports/HtmlPreview.h"
#include "reports/ReportData.h"

#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

ReportData runWithStatus(const std::optional<QString>& status)
{
    ReportData d;
    d.reportDate = QStringLiteral("December 17, 2026  10:11:12");
    if (!status)
        return d;   // a run the store does not hold
    ProcessInfoRow r;
    r.ProcessID = QStringLiteral("Local7");
    r.ProcessType = QStringLiteral("1");
    r.Status = *status;
    for (const char* label : {"ProcessID", "Process Type", "Status"}) {
        r.Label = QString::fromLatin1(label);
        d.process.push_back(r);
    }
    return d;
}

// The "Process Status" value of the CSV: the second line's first cell.
QString csvStatus(const ReportData& d)
{
    const QList<QByteArray> lines = WriteCsvReport(d).split('\n');
    if (lines.size() < 2)
        return QStringLiteral("<no values>");
    const QByteArray values = lines[1];
    // A quoted cell ends at the quote before its comma (the statuses here hold no quote).
    const qsizetype end = values.startsWith('"') ? values.indexOf("\",") + 1 : values.indexOf(',');
    return QString::fromUtf8(values.left(end));
}

struct Case
{
    std::optional<QString> stored;
    const char* csv;
    const char* colour;   // class of the status cell on the preview page; "" when it has none
};

TEST(ReportStatus, OnlyACompletedRunIsShownAsCompleted)
{
    initStringResources();
    const Case cases[] = {
        {QStringLiteral("Completed"), "Completed", "green-text"},
        {QStringLiteral("Abgeschlossen"), "Completed", "green-text"},
        {QStringLiteral("\u5b8c\u4e86"), "Completed", "green-text"},
        {QStringLiteral("Aborted"), "Aborted", "red-text"},
        {QStringLiteral("Abgebrochen"), "Aborted", "red-text"},
        {QStringLiteral("Interrompu"), "Aborted", "red-text"},
        {QStringLiteral("\u4e2d\u6b62"), "Aborted", "red-text"},
        {QStringLiteral("Failed"), "Failed", "red-text"},
        {QStringLiteral("Fehlgeschlagen"), "Failed", "red-text"},
        {QStringLiteral("Completed, record incomplete"), "\"Completed, record incomplete\"", "red-text"},
        {QStringLiteral("aborted"), "aborted", "red-text"},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<no run>")).toStdString());
        const ReportData d = runWithStatus(c.stored);
        EXPECT_EQ(csvStatus(d), QString::fromUtf8(c.csv));

        const QString page = QString::fromUtf8(WriteHtmlPreview(d));
        if (!c.stored) {
            EXPECT_FALSE(page.contains(QStringLiteral("heading green-text")));
            EXPECT_FALSE(page.contains(QStringLiteral("heading red-text")));
            continue;
        }
        const QString cell = QStringLiteral("<td valign=\"top\" class=\"width-4 heading %1\">%2</td>")
                                 .arg(QString::fromLatin1(c.colour), HtmlEscaped(*c.stored));
        EXPECT_TRUE(page.contains(cell)) << cell.toStdString();
    }
}

} // namespace

// Item statuses (the rows of the PDF's detail pages) are judged by the same words: an item is
// green only when its word is the completed word of one of the seven languages.
TEST(ReportStatus, ItemWordsCountAsCompletedOnlyWhenTheyAreTheCompletedWord)
{
    initStringResources();
    const StringTable& table = StringTable::instance();
    for (int lang = 0; lang < StringTable::kLanguageCount; ++lang) {
        EXPECT_EQ(ReportData::outcomeOf(table.text(lang, ids::kCompleted)), ReportData::Outcome::Completed) << lang;
        EXPECT_EQ(ReportData::outcomeOf(table.text(lang, ids::kAborted)), ReportData::Outcome::Aborted) << lang;
        EXPECT_EQ(ReportData::outcomeOf(table.text(lang, ids::kFailed)), ReportData::Outcome::Failed) << lang;
    }
    EXPECT_EQ(ReportData::outcomeOf(QStringLiteral("Completed")), ReportData::Outcome::Completed);
    EXPECT_EQ(ReportData::outcomeOf(QStringLiteral("completed")), ReportData::Outcome::Other);
    EXPECT_EQ(ReportData::outcomeOf(QStringLiteral("Completed, record incomplete")), ReportData::Outcome::Other);
    EXPECT_EQ(ReportData::outcomeOf(QString()), ReportData::Outcome::None);
}
