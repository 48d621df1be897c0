#pragma once
// The offer that follows a trace erasure while no "EraseTraces" task exists: automate the
// erasure. Schedule Now turns the dialog into the schedule page for the traces task; Close ends
// it with CVFESubDlg::ResultClosePage.

#include "ui/settings/SettingsPage.h"

class QLabel;
class QPushButton;

class ProcessCompletedPage : public SettingsPage
{
    Q_OBJECT

public:
    // Registers page 7 with the settings dialog.
    static void install();

    // Runs the offer over parent when no task named "EraseTraces" exists yet; true when it ran.
    static bool OfferTraceAutomation(QWidget* parent);
    // The main window offers only when this is on (the program turns it on; a test may).
    static void setOfferEnabled(bool enabled);
    static bool isOfferEnabled();

    explicit ProcessCompletedPage(CVFESubDlg& dialog);

    QString title() const override;
    QSize dialogSize() const override { return QSize(560, 240); }
    bool showsIcon() const override { return false; }

    void OnAutomateTask();
    void OnClosePage();

    QPushButton* scheduleNowButton() const { return m_scheduleNow; }
    QPushButton* closeButton() const { return m_close; }

private:
    QLabel* m_heading = nullptr;
    QLabel* m_advice = nullptr;
    QPushButton* m_scheduleNow = nullptr;
    QPushButton* m_close = nullptr;
};
