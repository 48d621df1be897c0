#pragma once
// The schedule page of the settings dialog: frequency, recurrence, weekday, start date and time
// of a scheduled erasure, and OK, which registers the task. What the task runs comes from the
// request its opener set (setRequest): the traces task "EraseTraces" (the saved trace selection)
// or an existing files-and-folders task the schedule pane edits. A task registered ends the
// dialog with CVFESubDlg::ResultScheduled; a refused start or a failed registration keeps the
// page open for another try.

#include "ui/settings/SettingsPage.h"

#include <QDateTime>

class CVTaskBase;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class ScheduleNowPage : public SettingsPage
{
    Q_OBJECT

public:
    struct Request
    {
        int kind = 0;              // 0 the traces task, 1 a files-and-folders task
        QString taskName;          // the files-and-folders task's name
        bool editing = false;      // an existing task registered again keeps its task file
        CVTaskBase* store = nullptr;   // the task store; none: the user's own
        QString programPath;       // the program the task starts; empty: this program
    };
    // What the next opening of the page schedules; the page keeps it until the next call.
    static void setRequest(const Request& request);
    static const Request& request();

    // Registers page 5 with the settings dialog.
    static void install();

    explicit ScheduleNowPage(CVFESubDlg& dialog);

    QString title() const override;
    QSize dialogSize() const override { return QSize(560, 340); }
    bool showsIcon() const override { return false; }

    void OnFrequencyChanged();
    // True when the task was registered (the dialog has then ended).
    bool OnScheduleNow();

    // The name the task is registered under: "EraseTraces" or the files-and-folders task's
    // name, blanks replaced by '_'.
    static QString taskNameFor(const Request& request);

    QComboBox* frequency() const { return m_frequency; }
    QLineEdit* intervalEdit() const { return m_interval; }
    QComboBox* weekday() const { return m_weekday; }
    QDateEdit* startDate() const { return m_date; }
    QTimeEdit* startTime() const { return m_time; }
    QLabel* unitLabel() const { return m_unit; }
    QWidget* recurrenceBlock() const { return m_recurBlock; }
    QPushButton* okButton() const { return m_ok; }

private:
    QComboBox* m_frequency = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    QWidget* m_recurBlock = nullptr;
    QLineEdit* m_interval = nullptr;
    QLabel* m_unit = nullptr;
    QComboBox* m_weekday = nullptr;
    QPushButton* m_ok = nullptr;
};
