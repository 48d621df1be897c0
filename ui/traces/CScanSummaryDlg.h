#pragma once
// The end of a trace scan: how much the traces found hold, and a link to the scan settings (the
// Erase Traces tab of the settings dialog), shown only when the program gives an opener for it.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class CScanSummaryDlg : public QDialog
{
    Q_OBJECT
public:
    CScanSummaryDlg(int64_t foundBytes, QWidget* parent = nullptr);

    // The program's way to the Erase Traces tab of the settings; without one the link is hidden.
    static void setScanSettingsOpener(std::function<void(QWidget* parent)> opener);

    // "Scan Completed ,<size> Data Found".
    static QString ResultText(int64_t foundBytes);
    QString resultText() const;
    // The link: closes this page and opens the scan settings.
    void OnChangeScanSettings();
    bool hasSettingsLink() const;

private:
    QLabel* m_picture = nullptr;   // 123
    QLabel* m_result = nullptr;    // 124
    QLabel* m_note = nullptr;      // 126
    QLabel* m_change = nullptr;    // 127
    QLabel* m_link = nullptr;      // 370
    QPushButton* m_ok = nullptr;   // 367
};
