#pragma once
// The page of the main window's Reports mode: the stored runs of a date range and kind in the
// report grid, and the commands Search, Save (through the save-report dialog) and Report
// Settings (the report customisation dialog). Preview and upload are clicks in the grid.

#include <QDateTime>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class ErasureDatabase;
class QComboBox;
class QDateEdit;
class QPushButton;
class ReportGridView;

class CReportViewDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CReportViewDlg(QWidget* parent = nullptr);

    // Search: fills the grid with the runs that started between the two dates (both included)
    // of the chosen kind. Also run after an upload has ended.
    void OnRefresh();
    void OnSaveReport();
    void OnReportSettings();
    void ShowReportPreview(const QString& reportId);
    void UploadReport(const QString& reportId, const QString& sendData);

    ReportGridView* grid() const { return m_grid; }
    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QComboBox* kindList() const { return m_kind; }
    // How a written preview is shown; the desktop's URL handler unless a test replaces it.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }

signals:
    // After an upload's worker has finished (the grid has been refreshed).
    void uploadFinished(const QString& reply);

private:
    std::shared_ptr<ErasureDatabase> database() const;

    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_kind = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_settings = nullptr;
    ReportGridView* m_grid = nullptr;
    std::function<void(const QUrl&)> m_openUrl;
};
