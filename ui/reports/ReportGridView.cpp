#include "ui/reports/ReportGridView.h"

#include "records/CloudUpload.h"
#include "ui/ColumnFit.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <array>

namespace {

// Column titles, built in per language (English, German, French, Japanese, Spanish, Italian,
// Dutch); Preview and Upload are untitled except in English.
using Titles = std::array<const char*, 7>;
const Titles kTitles[] = {
    {"ReportID", "Type", "Date", "Total Files", "Successful", "Failed", "Process Status"},
    {"ID melden", "Art", "Datum", "Gesamte Dateien", "erfolgreich", "gescheitert", "Prozessstatus"},
    {"Identifiant du rapport", "taper", "Date", "Fichiers totaux", "À succès", "échoué", "état du processus"},
    {"レポートID", "種類", "日付", "総ファイル数", "成功", "失敗", "処理状況"},
    {"Identificación del informe", "Escribe", "Fecha", "Archivos totales", "Exitosa", "Fallida", "estado del proceso"},
    {"Segnala ID", "Tipa", "Data", "File totali", "Riuscita", "Fallito", "Stato del processo"},
    {"Rapport-ID", "Type", "Datum", "Totaal aantal bestanden", "Succesvol", "mislukt", "Processtatus"},
};
// The least width of each column; a title or a date that needs more gets more.
const int kWidths[] = {90, 80, 65, 70, 75, 65, 100, 30, 30};
// Room beside a title or a cell's text (margins, the sort and check marks).
constexpr int kTextMargin = 24;

// A title of several words wider than its column's least width goes on two lines, broken at the
// space nearest its middle, so that the nine columns stay within the report page at its default
// size and no title is cut.
QString wrappedTitle(const QString& title, int leastWidth, const QFontMetrics& fm)
{
    if (fm.horizontalAdvance(title) + kTextMargin <= leastWidth)
        return title;
    int best = -1;
    for (int i = 0; i < title.size(); ++i)
        if (title.at(i) == QLatin1Char(' ') && (best < 0 || std::abs(i - int(title.size()) / 2) < std::abs(best - int(title.size()) / 2)))
            best = i;
    if (best < 0)
        return title;
    return title.left(best) + QLatin1Char('\n') + title.mid(best + 1);
}

int widestLine(const QString& text, const QFontMetrics& fm)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QString typeWord(const QString& type)
{
    if (type == u"0") return QStringLiteral("Traces");
    if (type == u"1") return QStringLiteral("Free Space");
    if (type == u"2") return QStringLiteral("File & Folders");
    if (type == u"3") return QStringLiteral("Volume");
    if (type == u"6") return QStringLiteral("Disk");
    return type;
}

// The stored start time ("December 17, 2026  10:11:12") in the interface language; a text that
// is not in that form is shown as it is.
QString shownStartTime(const QString& stored)
{
    const QDateTime time = QLocale(QLocale::English, QLocale::UnitedStates)
                               .toDateTime(stored, QStringLiteral("MMMM d, yyyy  HH:mm:ss"));
    return time.isValid() ? InterfaceDateTimeText(time) : stored;
}

QTableWidgetItem* textItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

ReportGridView::ReportGridView(int language, QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("reportGrid"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    if (language < 0 || language > 6)
        return;
    m_language = language;
    setColumnCount(ColumnCount);
    QStringList titles;
    for (const char* t : kTitles[language])
        titles << QString::fromUtf8(t);
    titles << (language == 0 ? QStringLiteral("Preview") : QString())
           << (language == 0 ? QStringLiteral("Upload") : QString());
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    for (int c = 0; c < ColStatus; ++c)
        titles[c] = wrappedTitle(titles.at(c), kWidths[c], titleMetrics);
    titles[ColStatus] = wrappedTitle(titles.at(ColStatus), kWidths[ColStatus], titleMetrics);
    setHorizontalHeaderLabels(titles);
    // A title is never cut: a column is at least as wide as its title's longest line. The icon
    // columns keep their narrow width; their English titles are shortened there and given whole
    // as their tooltips.
    for (int c = 0; c < ColPreview; ++c)
        setColumnWidth(c, std::max(kWidths[c], widestLine(titles.at(c), titleMetrics) + kTextMargin));
    for (int c : {ColPreview, ColUpload}) {
        const int iconRoom = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 12;
        setColumnWidth(c, std::max(kWidths[c], iconRoom));
    }
    // The date as the list shows it, in the interface language's form.
    const QFontMetrics cellMetrics(font());
    const QString longestDate = InterfaceDateTimeText(QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58)));
    setColumnWidth(ColDate, std::max(columnWidth(ColDate), cellMetrics.horizontalAdvance(longestDate) + kTextMargin));
    // What each column wants; the page's width decides what it gets (fitColumns).
    for (int c = 0; c < ColumnCount; ++c) {
        m_desired.push_back(c == ColStatus ? widestLine(titles.at(c), titleMetrics) + kTextMargin : columnWidth(c));
        m_least.push_back(c == ColPreview || c == ColUpload ? columnWidth(c) : kWidths[c]);
    }
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(ColStatus, QHeaderView::Stretch);
    // The header's first section ticks and clears every row.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == ColReportId)
            setAllChecked(!m_headerChecked);
    });
    connect(this, &QTableWidget::cellClicked, this, &ReportGridView::onCellClicked);
}

void ReportGridView::fill(const std::vector<ProcessInfoRow>& runs)
{
    setRowCount(0);
    if (columnCount() != ColumnCount)
        return;
    const QIcon preview = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    const QIcon upload = style()->standardIcon(QStyle::SP_ArrowUp);
    const QIcon synced = style()->standardIcon(QStyle::SP_DialogApplyButton);
    setRowCount(int(runs.size()));
    for (int r = 0; r < int(runs.size()); ++r) {
        const ProcessInfoRow& run = runs[size_t(r)];
        QTableWidgetItem* id = textItem(run.ProcessID);
        id->setFlags(id->flags() | Qt::ItemIsUserCheckable);
        id->setCheckState(Qt::Unchecked);
        setItem(r, ColReportId, id);
        setItem(r, ColType, textItem(typeWord(run.ProcessType)));
        setItem(r, ColDate, textItem(shownStartTime(run.ProcessStartTime)));
        setItem(r, ColTotal, textItem(run.TotalFiles));
        setItem(r, ColSuccessful, textItem(run.SuccesfullErased));
        setItem(r, ColFailed, textItem(run.FailedToErase));
        // The stored status stays as it is; the grid shows it in its own language.
        setItem(r, ColStatus, textItem(DisplayRunStatus(run.Status, m_language)));
        QTableWidgetItem* p = textItem(QString());
        p->setIcon(preview);
        p->setData(Qt::UserRole, run.ProcessID);
        setItem(r, ColPreview, p);
        const bool offered = CloudUpload::IsOfferedForUpload(run.SendData);
        QTableWidgetItem* u = textItem(QString());
        u->setIcon(offered ? upload : synced);
        u->setData(Qt::UserRole, run.ProcessID);
        u->setData(Qt::UserRole + 1, run.SendData);
        setItem(r, ColUpload, u);
    }
    fitColumns();
}

void ReportGridView::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    fitColumns();
}

void ReportGridView::fitColumns()
{
    // Every column stays in sight at the page's size, Preview and Upload included.
    if (columnCount() == ColumnCount)
        FitColumns(horizontalHeader(), m_desired, m_least, ColStatus, viewport()->width());
}

QStringList ReportGridView::checkedIds() const
{
    QStringList ids;
    for (int r = 0; r < rowCount(); ++r)
        if (item(r, ColReportId) && item(r, ColReportId)->checkState() == Qt::Checked)
            ids << item(r, ColReportId)->text();
    return ids;
}

void ReportGridView::setAllChecked(bool checked)
{
    m_headerChecked = checked;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* i = item(r, ColReportId))
            i->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void ReportGridView::onCellClicked(int row, int column)
{
    const QTableWidgetItem* cell = item(row, column);
    if (!cell)
        return;
    if (column == ColPreview)
        emit previewRequested(cell->data(Qt::UserRole).toString());
    else if (column == ColUpload)
        emit uploadRequested(cell->data(Qt::UserRole).toString(),
                             cell->data(Qt::UserRole + 1).toString());
}
