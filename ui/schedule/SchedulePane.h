#pragma once
// The Schedule Erasure page of the main window: the traces task ("EraseTraces", the saved trace
// selection) or a files-and-folders task; for the latter a new task (name and chosen items, then
// Next) or the list of existing tasks (Edit, Delete); then the frequency block and OK, which
// registers the task. The main window's Next and OK buttons drive it (onNext, onOk); it asks the
// main window for its buttons through signals.

#include "schedule/TaskScheduler.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTimer;
class QTreeWidget;

class SchedulePane : public QWidget
{
    Q_OBJECT
public:
    explicit SchedulePane(QWidget* parent = nullptr, std::unique_ptr<CVTask> task = {});
    ~SchedulePane() override;

    // The program a task starts (the running program unless a test says otherwise).
    void setProgramPath(const QString& path) { m_programPath = path; }

    // The main window's buttons.
    bool onNext();
    bool onOk();

    // The steps of the page.
    void ShowTracesTask();
    void ShowFilesTask();
    void OnNewTask();
    void OnExistingTask();
    void FillTaskList();
    void AddPath(const QString& path);   // what Browse does with a chosen path
    void OnBrowse();
    void OnEditTask();
    void OnDeleteTask();
    void LayoutFrequencyControls();
    void OnFrequencyChanged();
    bool ValidateTaskInput();
    bool CollectCheckedPaths();
    // A files-and-folders task may not take the traces task's name; false (after saying so) when
    // name is that name.
    bool CheckNotTracesTaskName(const QString& name);
    bool ScheduleTask();
    static bool IsStartInFuture(const QDateTime& start);
    // The start the page offers: kStartLeadMinutes after now, on the minute.
    static constexpr int kStartLeadMinutes = 5;
    static constexpr int kStartCheckMs = 15000;
    static QDateTime DefaultStart(const QDateTime& now);
    // Moves a start shown less than a minute ahead of now to DefaultStart(now).
    void KeepStartAhead(const QDateTime& now);

    // The date in the interface language and the time with seconds; empty for no time.
    static QString FormatTaskListDateTime(const QDateTime& time);

    // Controls, for tests.
    QTreeWidget* fileList() const { return m_fileList; }
    QTreeWidget* taskList() const { return m_taskList; }
    QTreeWidget* tracesList() const { return m_tracesList; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QComboBox* frequency() const { return m_frequency; }
    QDateEdit* startDate() const { return m_date; }
    QTimeEdit* startTime() const { return m_time; }
    QLineEdit* intervalEdit() const { return m_interval; }
    QComboBox* weekday() const { return m_weekday; }

signals:
    // Only the OK button (the traces task, the task list, the frequency step).
    void okButtonOnly();
    // The Next button (a new files-and-folders task, step one).
    void nextButtonOnly();
    // A task was registered: the page starts over.
    void taskScheduled();

private:
    void hideAll();
    void retranslate();
    void setKindFaces();
    void loadTaskRow(QTreeWidget* list, const QString& name, int number);
    QString messageCaption() const;

    std::unique_ptr<CVTask> m_task;
    QString m_programPath;
    int m_nScheduleTaskKind = 0;
    bool m_bExistingTaskMode = false;
    QString m_strSelectedTaskName;
    QStringList m_filePaths;
    QStringList m_taskFilePaths;

    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_tracesKind = nullptr;
    QPushButton* m_filesKind = nullptr;
    QGroupBox* m_group = nullptr;
    QWidget* m_optionBlock = nullptr;
    QRadioButton* m_newTask = nullptr;
    QRadioButton* m_existingTask = nullptr;
    QWidget* m_newBlock = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QTreeWidget* m_fileList = nullptr;
    QWidget* m_existingBlock = nullptr;
    QTreeWidget* m_taskList = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QWidget* m_freqBlock = nullptr;
    QComboBox* m_frequency = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    QTimer* m_startKeeper = nullptr;
    QWidget* m_recurBlock = nullptr;
    QLineEdit* m_interval = nullptr;
    QLabel* m_unit = nullptr;
    QComboBox* m_weekday = nullptr;
    QWidget* m_summaryBlock = nullptr;
    QTreeWidget* m_tracesList = nullptr;
};
