#pragma once
// The list of stored runs in the report browser: nine columns, a check box per row and one in
// the header, and two icon cells, Preview and Upload, that act on their row when clicked.

#include "records/RecordRows.h"

#include <QTableWidget>
#include <vector>

class ReportGridView : public QTableWidget
{
    Q_OBJECT
public:
    enum Column { ColReportId, ColType, ColDate, ColTotal, ColSuccessful, ColFailed, ColStatus,
                  ColPreview, ColUpload, ColumnCount };

    ReportGridView(int language, QWidget* parent = nullptr);

    // Replaces every row by one row per run.
    void fill(const std::vector<ProcessInfoRow>& runs);
    // Report ids of the ticked rows, top to bottom.
    QStringList checkedIds() const;
    // Ticks (or clears) every row, as the header check box does.
    void setAllChecked(bool checked);

signals:
    void previewRequested(const QString& reportId);
    // A run the cloud has not confirmed yet; sendData tells the browser which.
    void uploadRequested(const QString& reportId, const QString& sendData);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onCellClicked(int row, int column);
    void fitColumns();
    std::vector<int> m_desired;
    std::vector<int> m_least;
    bool m_headerChecked = false;
    int m_language = 0;
};
