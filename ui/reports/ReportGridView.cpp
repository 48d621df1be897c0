#include "ui/reports/ReportGridView.h"

#include "records/CloudUpload.h"
#include "ui/InterfaceLanguage.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>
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
// The stored start time is a long text ("December 17, 2026  10:11:12"), and the icon columns carry
// their English titles: both get the room their contents need.
const int kWidths[] = {90, 80, 170, 70, 75, 65, 100, 60, 60};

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
    setColumnCount(ColumnCount);
    QStringList titles;
    for (const char* t : kTitles[language])
        titles << QString::fromUtf8(t);
    titles << (language == 0 ? QStringLiteral("Preview") : QString())
           << (language == 0 ? QStringLiteral("Upload") : QString());
    setHorizontalHeaderLabels(titles);
    // A title is never cut: a column is at least as wide as its title.
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    for (int c = 0; c < ColumnCount; ++c)
        setColumnWidth(c, std::max(kWidths[c], titleMetrics.horizontalAdvance(titles.at(c)) + 24));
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
        setItem(r, ColStatus, textItem(run.Status));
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
