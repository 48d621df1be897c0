#pragma once
// Saves one stored run as a report file: the format and the target folder, then the writer.

#include "reports/ReportFiles.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class SaveReportPage : public QDialog
{
    Q_OBJECT
public:
    SaveReportPage(const QString& reportId, QWidget* parent = nullptr);

    QComboBox* formatList() const { return m_format; }
    QLineEdit* folderEdit() const { return m_folder; }
    // The folder the page offers: the last one a report was saved to in this session, else the
    // user's desktop folder when it exists, else the home folder.
    static QString defaultFolder();
    // Button Save: checks the folder, closes the dialog, writes the report and says how it went.
    void SaveReportSettings();

    // Reads the run and writes its report in format to folder; asks before replacing a file
    // that is not an earlier report of the run. The core of Save, without the dialog.
    static ReportSaveResult SaveReport(const QString& reportId, const QString& folder,
                                       ReportFormat format, QWidget* parent);

private:
    QString m_reportId;
    QComboBox* m_format = nullptr;
    QLineEdit* m_folder = nullptr;
};
