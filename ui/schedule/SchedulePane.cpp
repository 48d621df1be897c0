/*
 * Lets the user schedule an erasure, either the single traces task or a named files-and-folders
 * task, and edit or delete the tasks that exist. Two values steer it: the task kind (0 traces, 1
 * files) and the existing-task mode; the Show and On methods set them and then hide and show
 * blocks to match. A files task takes two steps: onNext() checks the name and moves the ticked
 * paths to theApp().m_selectedPaths, then onOk() has ScheduleTask() register them with the
 * frequency and start. The traces task has only the second step. Signals announce which button
 * each step needs.
 */
#include "ui/schedule/SchedulePane.h"

#include "app/MessageBox.h"
#include "app/ShellHelpers.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "schedule/TaskRegistration.h"
#include "schedule/TaskScheduler.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/ScheduleNowPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString text(int id) { return LoadStringCurrent(id); }
QString withColon(int id) { return LoadStringCurrent(id) + QLatin1Char(':'); }

// The widths are only a start: fitColumns() lets them grow. Rows stay in the order they were
// added, which callers rely on when they use a row's index to look up its path in a separate list.
QTreeWidget* makeList(QWidget* parent, const QStringList& headers, const QList<int>& widths)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(headers);
    list->header()->setSectionsClickable(false);
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths[i]);
    return list;
}

// Widens the list's columns to their titles and texts, never below the width they have. The
// column at longColumn holds texts too long to show whole; its cells carry them as tooltips, and
// only its title is fitted.
void fitColumns(QTreeWidget* list, int longColumn = -1)
{
    // The width is read before resizeColumnToContents() overwrites it, so the larger of the two
    // can be kept. A column of 110 whose texts need 84 stays at 110; one that needs 160 goes to
    // 160. Since a width never goes back down, refilling a list does not make its columns jump.
    for (int i = 0; i < list->columnCount(); ++i) {
        const int old = list->columnWidth(i);
        if (i == longColumn)
            list->setColumnWidth(i, std::max(old, list->header()->sectionSizeHint(i)));
        else {
            list->resizeColumnToContents(i);
            list->setColumnWidth(i, std::max(old, list->columnWidth(i)));
        }
    }
}

// The trigger's column in the numbered task list (one less in the traces task's list).
constexpr int kTaskListTrigger = 3;

QLabel* sectionLabel(const QString& s, QWidget* parent)
{
    auto* label = new QLabel(s, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Last access time of a path, or "--------" when it cannot be found.
QString lastAccessText(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when the target is gone; the second test keeps such a
    // link from being shown as not found.
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("--------");
    return SchedulePane::FormatTaskListDateTime(info.lastRead());
}

} // namespace

// Takes ownership of the task, and makes one of its own when given null, so m_task can be used
// everywhere without a test. All blocks are built once here; later steps only show and hide them.
// None is visible until ShowTracesTask() or ShowFilesTask() is called.
SchedulePane::SchedulePane(QWidget* parent, std::unique_ptr<CVTask> task)
    : QWidget(parent), m_task(task ? std::move(task) : std::make_unique<CVTask>()),
      m_programPath(QCoreApplication::applicationFilePath())
{
    setObjectName(QStringLiteral("schedulePane"));
    // Dates, month and day names in the user-interface language, whatever the system's is.
    setLocale(InterfaceLocale());
    auto* root = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("scheduleTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    m_title->setFont(titleFont);
    root->addWidget(m_title);
    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    m_description->setMinimumHeight(60);
    m_description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    root->addWidget(m_description);

    auto* kinds = new QHBoxLayout;
    m_tracesKind = new QPushButton(this);
    m_filesKind = new QPushButton(this);
    // Both buttons are checkable but in no exclusive group; setKindFaces() keeps exactly the
    // chosen one checked.
    for (QPushButton* b : {m_tracesKind, m_filesKind}) {
        b->setCheckable(true);
        kinds->addWidget(b);
    }
    kinds->addStretch();
    root->addLayout(kinds);

    m_group = new QGroupBox(this);
    auto* group = new QVBoxLayout(m_group);
    root->addWidget(m_group, 1);

    // Step one of a files-and-folders task: new or existing.
    m_optionBlock = new QWidget(m_group);
    auto* option = new QGridLayout(m_optionBlock);
    option->addWidget(sectionLabel(withColon(ids::kSelectOption), m_optionBlock), 0, 0, 1, 3);
    m_newTask = new QRadioButton(m_optionBlock);
    m_existingTask = new QRadioButton(m_optionBlock);
    option->addWidget(m_newTask, 1, 0);
    option->addWidget(m_existingTask, 1, 1);
    option->setColumnStretch(2, 1);
    group->addWidget(m_optionBlock);

    m_newBlock = new QWidget(m_group);
    auto* fresh = new QGridLayout(m_newBlock);
    fresh->addWidget(new QLabel(withColon(ids::kSchedTaskName), m_newBlock), 0, 0);
    m_nameEdit = new QLineEdit(m_newBlock);
    m_nameEdit->setObjectName(QStringLiteral("taskName"));
    fresh->addWidget(m_nameEdit, 0, 1, 1, 2);
    fresh->addWidget(new QLabel(withColon(ids::kSchedChooseItems), m_newBlock), 1, 0);
    m_browse = new QPushButton(text(ids::kSchedBrowse), m_newBlock);
    fresh->addWidget(m_browse, 1, 1);
    fresh->setColumnStretch(2, 1);
    // Row i of this list belongs to m_filePaths[i]; the two are filled and cleared together until
    // CollectCheckedPaths() has taken the paths.
    m_fileList = makeList(m_newBlock,
                          {text(ids::kNumberColumn), text(ids::kSchedFileItem), text(ids::kSize),
                           text(ids::kSchedLastAccessed), text(ids::kSchedType)},
                          {50, 210, 75, 130, 90});
    m_fileList->setObjectName(QStringLiteral("scheduleFileList"));
    fitColumns(m_fileList, 1);
    fresh->addWidget(m_fileList, 2, 0, 1, 3);
    group->addWidget(m_newBlock, 1);

    m_existingBlock = new QWidget(m_group);
    auto* existing = new QGridLayout(m_existingBlock);
    // Row i of this list belongs to m_taskFilePaths[i], which Edit and Delete use to get from the
    // selected row to its task file.
    m_taskList = makeList(m_existingBlock,
                          {text(ids::kNumberColumn), text(ids::kSchedTaskName), text(ids::kStatus),
                           text(ids::kSchedTrigger), text(ids::kSchedNextRunTime), text(ids::kSchedLastRunTime)},
                          {40, 110, 60, 120, 145, 145});
    m_taskList->setObjectName(QStringLiteral("scheduleTaskList"));
    fitColumns(m_taskList, kTaskListTrigger);
    existing->addWidget(m_taskList, 0, 0, 1, 3);
    m_edit = new QPushButton(text(ids::kSchedEdit), m_existingBlock);
    m_delete = new QPushButton(text(ids::kSchedDelete), m_existingBlock);
    existing->setColumnStretch(0, 1);
    existing->addWidget(m_edit, 1, 1);
    existing->addWidget(m_delete, 1, 2);
    group->addWidget(m_existingBlock, 1);

    // Step two: the frequency block.
    m_freqBlock = new QWidget(m_group);
    auto* freq = new QGridLayout(m_freqBlock);
    freq->addWidget(sectionLabel(withColon(ids::kSchedFrequency), m_freqBlock), 0, 0, 1, 4);
    freq->addWidget(new QLabel(withColon(ids::kSchedRun), m_freqBlock), 1, 0);
    m_frequency = new QComboBox(m_freqBlock);
    m_frequency->setObjectName(QStringLiteral("frequency"));
    // The position in this list is the frequency's code: 0 once, 1 daily, 2 weekly, 3 monthly, 4
    // at every boot. OnFrequencyChanged() and ScheduleTask() compare with these numbers and the
    // index is handed on as it is, so a new entry must not shift them.
    for (int id : {ids::kSchedOnce, ids::kSchedDaily, ids::kSchedWeekly, ids::kSchedMonthly, ids::kSchedEveryBoot})
        m_frequency->addItem(text(id));
    m_frequency->setMinimumWidth(120);
    freq->addWidget(m_frequency, 1, 1);
    freq->addWidget(sectionLabel(withColon(ids::kSchedStartFrom), m_freqBlock), 2, 0, 1, 4);
    freq->addWidget(new QLabel(withColon(ids::kSchedDate), m_freqBlock), 3, 0);
    // Read once for both edits: two readings on either side of midnight could pair one day's date
    // with the other day's time.
    const QDateTime firstStart = DefaultStart(QDateTime::currentDateTime());
    m_date = new QDateEdit(firstStart.date(), m_freqBlock);
    m_date->setDisplayFormat(InterfaceDateFormat());
    m_date->setCalendarPopup(true);
    m_date->setMinimumWidth(120);
    freq->addWidget(m_date, 3, 1);
    freq->addWidget(new QLabel(withColon(ids::kSchedTime), m_freqBlock), 3, 2);
    m_time = new QTimeEdit(firstStart.time(), m_freqBlock);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_time->setMinimumWidth(120);
    freq->addWidget(m_time, 3, 3);
    freq->setColumnStretch(4, 1);
    // The start shown stays ahead of the clock while the page is open.
    m_startKeeper = new QTimer(this);
    m_startKeeper->setInterval(kStartCheckMs);
    connect(m_startKeeper, &QTimer::timeout, this, [this] { KeepStartAhead(QDateTime::currentDateTime()); });
    m_startKeeper->start();
    m_recurBlock = new QWidget(m_freqBlock);
    auto* recur = new QGridLayout(m_recurBlock);
    recur->setContentsMargins(0, 0, 0, 0);
    recur->addWidget(sectionLabel(withColon(ids::kSchedFrequencySettings), m_recurBlock), 0, 0, 1, 5);
    recur->addWidget(new QLabel(withColon(ids::kSchedRecurEvery), m_recurBlock), 1, 0);
    m_interval = new QLineEdit(m_recurBlock);
    m_interval->setObjectName(QStringLiteral("interval"));
    // Three characters and the range up to 999 keep the interval well inside the uint16_t that
    // ScheduleTask() turns it into.
    m_interval->setMaxLength(3);
    m_interval->setValidator(new QIntValidator(0, 999, m_interval));
    m_interval->setMaximumWidth(60);
    recur->addWidget(m_interval, 1, 1);
    // Left without text here; OnFrequencyChanged() writes the unit that goes with the frequency.
    m_unit = new QLabel(m_recurBlock);
    recur->addWidget(m_unit, 1, 2);
    m_weekday = new QComboBox(m_recurBlock);
    // Counts through the string ids, so the seven day names must keep consecutive ids from Sunday
    // to Saturday. The index passed on when scheduling is then 0 for Sunday up to 6 for Saturday.
    for (int id = ids::kSchedSunday; id <= ids::kSchedSaturday; ++id)
        m_weekday->addItem(text(id));
    recur->addWidget(m_weekday, 1, 3);
    recur->setColumnStretch(4, 1);
    freq->addWidget(m_recurBlock, 4, 0, 1, 5);
    group->addWidget(m_freqBlock);

    // The traces task's own row.
    m_summaryBlock = new QWidget(m_group);
    auto* summary = new QVBoxLayout(m_summaryBlock);
    summary->addWidget(sectionLabel(withColon(ids::kSchedSummary), m_summaryBlock));
    m_tracesList = makeList(m_summaryBlock,
                            {text(ids::kSchedTaskName), text(ids::kStatus), text(ids::kSchedTrigger),
                             text(ids::kSchedNextRunTime), text(ids::kSchedLastRunTime)},
                            {110, 60, 120, 155, 155});
    m_tracesList->setObjectName(QStringLiteral("scheduleTracesList"));
    // This list has no number column, so its trigger is at 2 instead of 3.
    fitColumns(m_tracesList, kTaskListTrigger - 1);
    m_tracesList->setMinimumHeight(70);
    summary->addWidget(m_tracesList);
    group->addWidget(m_summaryBlock);
    group->addStretch();

    retranslate();
    // Connected only after everything is built: adding the first frequency already changes the
    // combo box's index from -1 to 0, and OnFrequencyChanged() would then have used controls that
    // did not exist yet.
    connect(m_tracesKind, &QPushButton::clicked, this, &SchedulePane::ShowTracesTask);
    connect(m_filesKind, &QPushButton::clicked, this, &SchedulePane::ShowFilesTask);
    connect(m_newTask, &QRadioButton::clicked, this, &SchedulePane::OnNewTask);
    connect(m_existingTask, &QRadioButton::clicked, this, &SchedulePane::OnExistingTask);
    connect(m_browse, &QPushButton::clicked, this, &SchedulePane::OnBrowse);
    connect(m_edit, &QPushButton::clicked, this, &SchedulePane::OnEditTask);
    connect(m_delete, &QPushButton::clicked, this, &SchedulePane::OnDeleteTask);
    connect(m_frequency, &QComboBox::currentIndexChanged, this, &SchedulePane::OnFrequencyChanged);
    hideAll();
}

// Defined here because m_task's unique_ptr needs the complete CVTask to delete it.
SchedulePane::~SchedulePane() = default;

// Sets the title, the kind buttons and the two radio buttons. The other captions and the column
// titles are given once, in the constructor.
void SchedulePane::retranslate()
{
    m_title->setText(text(ids::kScheduleErasure));
    m_tracesKind->setText(text(ids::kEraseTraces));
    // The table's "&&" is a literal ampersand in a button caption.
    m_filesKind->setText(text(ids::kEraseFilesAndFolders));
    m_newTask->setText(text(ids::kSchedNewTask));
    m_existingTask->setText(text(ids::kSchedExistingTask));
    // The kind buttons keep their usual width, and grow with a caption that needs more (their
    // style sheet drops the style's own padding from the size hint).
    for (QPushButton* b : {m_tracesKind, m_filesKind})
        b->setMinimumWidth(std::max(168, b->fontMetrics().horizontalAdvance(b->text()) + 24));
}

QString SchedulePane::messageCaption() const
{
    return text(ids::kScheduleErasure);
}

// Clears the stage for a step: the title, the description and the two kind buttons stay, and the
// caller shows the blocks it wants afterwards.
void SchedulePane::hideAll()
{
    for (QWidget* w : {m_optionBlock, m_newBlock, m_existingBlock, m_freqBlock, m_summaryBlock})
        w->hide();
}

void SchedulePane::setKindFaces()
{
    // The chosen kind's face stands out from the other one.
    const QString face = theApp().m_nTheme != 0
                             ? QStringLiteral("QPushButton:checked { background: rgb(112,112,120); }"
                                              "QPushButton { background: rgb(30,30,30); }")
                             : QStringLiteral("QPushButton:checked { background: rgb(228,241,251); }"
                                              "QPushButton { background: white; }");
    for (QPushButton* b : {m_tracesKind, m_filesKind})
        b->setStyleSheet(face);
    // Set from the stored kind at each call, because a click toggles a checkable button: a second
    // click on the chosen kind would otherwise leave neither button checked.
    m_tracesKind->setChecked(m_nScheduleTaskKind == 0);
    m_filesKind->setChecked(m_nScheduleTaskKind == 1);
}

// Shared by the file list and both task lists, so that all their times have the same form.
QString SchedulePane::FormatTaskListDateTime(const QDateTime& time)
{
    return InterfaceDateTimeText(time);
}

// Asks the scheduler about one task and adds it as a row. A number above 0 goes in front, 3 as "3
// ."; with 0 that cell is left out and all others move one column to the left, as the traces list
// needs. The row is added whatever QueryTask() finds, so a task file still gets its row.
void SchedulePane::loadTaskRow(QTreeWidget* list, const QString& name, int number)
{
    QString state, trigger, author;
    QDateTime next, last;
    m_task->QueryTask(name, state, trigger, next, last, author, theApp().m_nLanguage);
    QStringList cells;
    if (number > 0)
        cells << QStringLiteral("%1 .").arg(number);
    cells << name << state << trigger << FormatTaskListDateTime(next) << FormatTaskListDateTime(last);
    auto* item = new QTreeWidgetItem(list, cells);
    // The trigger tells the whole schedule in words, longer than its column.
    const int triggerColumn = number > 0 ? kTaskListTrigger : kTaskListTrigger - 1;
    item->setToolTip(triggerColumn, trigger);
    fitColumns(list, triggerColumn);
}

// Start of the traces page, and also where onOk() goes from the existing-task view. It leaves
// existing-task mode, so that the next OK schedules instead of only returning here.
void SchedulePane::ShowTracesTask()
{
    m_bExistingTaskMode = false;
    m_nScheduleTaskKind = 0;
    m_tracesList->clear();
    emit okButtonOnly();
    setKindFaces();
    m_description->setText(text(ids::kSchedTracesIntro));
    // Needed although LayoutFrequencyControls() hides blocks too: that one leaves the summary
    // alone, and an old summary would stay in sight when there is no traces task.
    hideAll();
    LayoutFrequencyControls();
    // A name that is taken means the traces task is registered, so its current state is shown
    // below the frequency.
    if (!m_task->IsNameFree(QString::fromLatin1(ScheduledLaunch::kTracesTaskName))) {
        loadTaskRow(m_tracesList, QString::fromLatin1(ScheduledLaunch::kTracesTaskName), 0);
        m_summaryBlock->show();
    }
}

// Always starts at the new-task step with an empty name and list, since OnNewTask() resets them;
// anything entered before is dropped.
void SchedulePane::ShowFilesTask()
{
    m_nScheduleTaskKind = 1;
    setKindFaces();
    m_description->setText(text(ids::kSchedFilesIntro));
    hideAll();
    OnNewTask();
}

void SchedulePane::OnNewTask()
{
    // The paths go together with the rows cleared below. Were either left over, the indexes that
    // link the two would no longer match.
    m_filePaths.clear();
    m_bExistingTaskMode = false;
    // Set in code as well, because ShowFilesTask() comes here without a click on the radio button.
    m_newTask->setChecked(true);
    m_existingTask->setChecked(false);
    hideAll();
    m_optionBlock->show();
    m_newBlock->show();
    m_nameEdit->clear();
    m_fileList->clear();
    emit nextButtonOnly();
}

// The kind stays 1 here; it is the mode flag that tells onOk() there is nothing to schedule.
void SchedulePane::OnExistingTask()
{
    m_bExistingTaskMode = true;
    m_newTask->setChecked(false);
    m_existingTask->setChecked(true);
    emit okButtonOnly();
    hideAll();
    m_optionBlock->show();
    m_existingBlock->show();
    FillTaskList();
}

// The files in the task folder decide which tasks are listed, hidden ones included, and the file's
// name is the task's name. The scheduler only supplies the state, trigger and times. Path and row
// are added in the same pass, so both lists have the same order even though the folder is read
// unsorted.
void SchedulePane::FillTaskList()
{
    m_taskList->clear();
    m_taskFilePaths.clear();
    const QDir dir(TaskFiles::TaskFolder(theApp().m_strAppFolder));
    int n = 0;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                                                    QDir::Unsorted)) {
        m_taskFilePaths << entry.filePath();
        loadTaskRow(m_taskList, entry.fileName(), ++n);
    }
}

// Adds one path to the new task after the checks. What is kept and shown is the path that
// RefusalOf() decided on, not the one passed in. When a refusal has a text of its own, that
// becomes the heading above the general message.
void SchedulePane::AddPath(const QString& path)
{
    // The files page's checks: a root or mount point, a system item or nothing at all is refused.
    QString decided;
    bool folder = false;
    const int refusal = CEraseFileFolderDlg::RefusalOf(path, &decided, &folder);
    if (path.isEmpty() || refusal != 0) {
        ShowMessage(theApp().m_strAppTitle, refusal ? LoadStringCurrent(refusal) : QString(),
                    text(ids::kRootOrSystemItem), MB_ICON_WARNING, MB_LAYOUT_OK);
        return;
    }
    m_filePaths << decided;
    auto* item = new QTreeWidgetItem(m_fileList);
    // The row is already in the list when it is counted, so the first one becomes "1 .".
    item->setText(0, QStringLiteral("%1 .").arg(m_fileList->topLevelItemCount()));
    item->setText(1, decided);
    item->setToolTip(1, decided);
    item->setText(2, DisplaySize(GetFolderSize(decided, folder)));
    item->setText(3, lastAccessText(decided));
    item->setText(4, GetShellTypeName(decided));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Ticked from the start; clearing the tick leaves the item out of the task without removing
    // its row, so the indexes stay matched.
    item->setCheckState(0, Qt::Checked);
    fitColumns(m_fileList, 1);
}

void SchedulePane::OnBrowse()
{
    QString picked;
    if (!BrowseForFolder(&picked, InterfaceTexts()))
        return;
    AddPath(picked);
}

void SchedulePane::OnEditTask()
{
    QTreeWidgetItem* row = m_taskList->currentItem();
    // A row can be current without being selected, for example after the selection was cleared, so
    // both are tested.
    if (!row || !row->isSelected()) {
        ShowMessage(messageCaption(), QString(), text(ids::kSchedSelectTask), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    const int index = m_taskList->indexOfTopLevelItem(row);
    m_strSelectedTaskName = QFileInfo(m_taskFilePaths.value(index)).fileName();
    // The settings dialog's schedule page registers the task again; its task file stays as it is.
    ScheduleNowPage::install();
    // The page borrows this pane's CVTask through a plain pointer; the pane remains the owner. The
    // empty request set after the page has run takes the pointer back, so no stored request can
    // outlive the pane with it.
    ScheduleNowPage::setRequest({.kind = 1,
                                 .taskName = m_strSelectedTaskName,
                                 .editing = true,
                                 .store = m_task.get(),
                                 .programPath = m_programPath});
    CVFESubDlg::runPage(CVFESubDlg::PageScheduleNow, this);
    ScheduleNowPage::setRequest({});
    // Read again, as the task's trigger and next run may have changed.
    FillTaskList();
}

void SchedulePane::OnDeleteTask()
{
    QTreeWidgetItem* row = m_taskList->currentItem();
    if (m_taskList->topLevelItemCount() == 0 || !row || !row->isSelected()) {
        ShowMessage(messageCaption(), QString(), text(ids::kSchedSelectTask), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    const int index = m_taskList->indexOfTopLevelItem(row);
    // Copied out before FillTaskList() clears the list it comes from.
    const QString path = m_taskFilePaths.value(index);
    m_strSelectedTaskName = QFileInfo(path).fileName();
    // The file goes only after the scheduler has let go of the task. The other way round, a task
    // that could not be removed would stay registered with no file, and without a file it would no
    // longer appear in the list.
    if (m_task->DeleteTask(m_strSelectedTaskName))
        QFile::remove(path);
    FillTaskList();
    ShowMessage(messageCaption(), QString(), text(ids::kSchedTaskDeleted), MB_ICON_INFORMATION, MB_LAYOUT_OK);
}

void SchedulePane::LayoutFrequencyControls()
{
    m_optionBlock->hide();
    m_newBlock->hide();
    m_existingBlock->hide();
    m_freqBlock->show();
    // Called directly because showing the block again does not change the combo box's index, so no
    // signal would set up the controls.
    OnFrequencyChanged();
}

// Fits the controls to the frequency: daily and weekly show the recurrence row, weekly adds the
// weekday, and at every boot the date and time are disabled since no start applies. Choosing daily
// or weekly puts the interval back to 1, so an interval typed for one is not carried over to the
// other.
void SchedulePane::OnFrequencyChanged()
{
    const int f = m_frequency->currentIndex();
    m_recurBlock->setVisible(f == 1 || f == 2);
    m_weekday->setVisible(f == 2);
    if (f == 1 || f == 2)
        m_interval->setText(QStringLiteral("1"));
    m_unit->setText(f == 2 ? text(ids::kSchedWeeksOn) : text(ids::kSchedDays));
    m_date->setEnabled(f != 4);
    m_time->setEnabled(f != 4);
}

// The checks for step one, each with its own message; the first that fails ends it and the user
// stays on the step.
bool SchedulePane::ValidateTaskInput()
{
    const QString name = m_nameEdit->text();
    if (name.isEmpty()) {
        ShowMessage(messageCaption(), QString(), text(ids::kSchedEnterName), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return false;
    }
    if (m_fileList->topLevelItemCount() == 0) {
        ShowMessage(messageCaption(), QString(), text(ids::kSchedAddItems), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return false;
    }
    const QDir dir(TaskFiles::TaskFolder(theApp().m_strAppFolder));
    if (dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).contains(name)) {
        ShowMessage(messageCaption(), QString(), text(ids::kSchedNameExists), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return false;
    }
    // The name becomes a file name and a command-line argument: a plain name only.
    const QString fileName = QString(name).replace(QLatin1Char(' '), QLatin1Char('_'));
    // Tested in the form ScheduleTask() will use: "Old drafts" is tested as "Old_drafts", so a
    // space never makes a name invalid. If no single character is to blame, the message goes
    // without a heading.
    if (!TaskFiles::IsValidTaskName(fileName)) {
        const QString refused = TaskFiles::RefusedNameCharacters(fileName);
        ShowMessage(messageCaption(),
                    refused.isEmpty() ? QString() : text(ids::kSchedRefusedCharacters).arg(refused),
                    text(ids::kSchedInvalidName), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return false;
    }
    if (!CheckNotTracesTaskName(fileName))
        return false;
    // Must stay the last check, because success empties m_filePaths. If a later check then failed,
    // the rows would still be shown but the next try would find no paths for them.
    if (!CollectCheckedPaths()) {
        ShowMessage(messageCaption(), QString(), text(ids::kSchedSelectItem), MB_ICON_WARNING, MB_LAYOUT_OK);
        return false;
    }
    return true;
}

// The comparison is exact, including case. ScheduleTask() names the traces task from the
// ScheduledLaunch constant, so that one and the TaskFiles one used here must stay equal.
bool SchedulePane::CheckNotTracesTaskName(const QString& name)
{
    if (name != QLatin1String(TaskFiles::kTracesTaskName))
        return true;
    ShowMessage(messageCaption(), QString(), text(ids::kSchedReservedName), MB_ICON_INFORMATION, MB_LAYOUT_OK);
    return false;
}

// Hands the ticked paths to the application object, where ScheduleTask() picks them up. With three
// rows and the second unticked, the first and third are taken. If none is ticked, m_filePaths is
// kept, so the user can tick something and try again.
bool SchedulePane::CollectCheckedPaths()
{
    QStringList taken;
    for (int i = 0; i < m_filePaths.size() && i < m_fileList->topLevelItemCount(); ++i)
        if (m_fileList->topLevelItem(i)->checkState(0) == Qt::Checked)
            taken << m_filePaths.at(i);
    theApp().m_selectedPaths = taken;
    if (taken.isEmpty())
        return false;
    m_filePaths.clear();
    return true;
}

// The seconds are dropped, so 10:07:42 becomes 10:07:00 and the real lead can be almost a minute
// shorter than kStartLeadMinutes. That constant must therefore be above 1, or KeepStartAhead()
// would find each new start too close again. Adding to the full date and time carries over
// midnight correctly.
QDateTime SchedulePane::DefaultStart(const QDateTime& now)
{
    const QDateTime ahead = now.addSecs(kStartLeadMinutes * 60);
    return QDateTime(ahead.date(), QTime(ahead.time().hour(), ahead.time().minute()));
}

void SchedulePane::KeepStartAhead(const QDateTime& now)
{
    // A start about to pass is moved on; one the user set further ahead is left alone.
    if (QDateTime(m_date->date(), m_time->time()) >= now.addSecs(60))
        return;
    const QDateTime start = DefaultStart(now);
    m_date->setDate(start.date());
    m_time->setTime(start.time());
}

// Compares in whole seconds: at 10:15:30 a start of 10:15:30 is refused and 10:15:31 is accepted.
bool SchedulePane::IsStartInFuture(const QDateTime& start)
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (start > now)
        return true;
    ShowMessage(LoadStringCurrent(ids::kScheduleErasure), QString(), LoadStringCurrent(ids::kSchedInvalidStart),
                MB_ICON_INFORMATION, MB_LAYOUT_OK);
    return false;
}

// Registers the task for either kind and tells the user the result. It returns false on any
// refusal or failure, and the page then stays as it is for another try.
bool SchedulePane::ScheduleTask()
{
    const QDateTime start(m_date->date(), m_time->time());
    const int frequency = m_frequency->currentIndex();
    // A task that runs at every boot has no start, and its disabled date and time must not hold it
    // up.
    if (frequency != 4 && !IsStartInFuture(start))
        return false;
    QString name;
    if (m_nScheduleTaskKind == 0)
        name = QString::fromLatin1(ScheduledLaunch::kTracesTaskName);
    else
        name = m_nameEdit->text();
    if (name.isEmpty()) {
        ShowMessage(messageCaption(), QString(), text(ids::kSchedEnterName), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return false;
    }
    // The leading digits of the interval; an empty edit means 1.
    int interval = 1;
    const QString intervalText = m_interval->text();
    if (!intervalText.isEmpty()) {
        // "14" gives 14. Text that does not begin with a digit gives 0, as toInt() returns 0 for
        // the empty remainder.
        qsizetype digits = 0;
        while (digits < intervalText.size() && intervalText.at(digits).isDigit())
            ++digits;
        interval = intervalText.left(digits).toInt();
    }
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Tested again on the final name, after spaces have become underscores. The traces task is let
    // through, as the reserved name is its own.
    if (m_nScheduleTaskKind != 0 && !CheckNotTracesTaskName(name))
        return false;
    m_task->m_texts = InterfaceTexts();
    // The launch argument is the prefix followed by the same underscored name the task is
    // registered under, so "Old drafts" is passed as "Old_drafts" in both places and contains no
    // space. The weekday is passed for every frequency, though the user can only set it for
    // weekly.
    const bool ok = ScheduleErasureTask(theApp().m_strAppFolder, theApp().m_selectedPaths, *m_task, name,
                                        m_programPath, QLatin1String(ScheduledLaunch::kScheduledPrefix) + name, frequency,
                                        m_nScheduleTaskKind, uint16_t(interval), m_weekday->currentIndex(),
                                        start);
    // A failure with a known cause shows that cause; one without falls through to the plain
    // failure text below.
    if (!ok && !m_task->m_strLastProblem.isEmpty()) {
        // What the user can do about it is the body, under the failure as the heading.
        ShowMessage(messageCaption(), text(ids::kSchedFailed), m_task->m_strLastProblem, MB_ICON_WARNING,
                    MB_LAYOUT_OK);
        return false;
    }
    ShowMessage(messageCaption(), QString(), text(ok ? ids::kSchedScheduled : ids::kSchedFailed),
                MB_ICON_INFORMATION, MB_LAYOUT_OK);
    return ok;
}

// Leaves step one of a new files task. The button changes only after the checks have passed, so a
// refused input keeps Next available.
bool SchedulePane::onNext()
{
    if (!ValidateTaskInput())
        return false;
    emit okButtonOnly();
    LayoutFrequencyControls();
    return true;
}

// In existing-task mode OK only goes back to the traces page: nothing is registered and
// taskScheduled is not sent. Otherwise that signal follows a successful ScheduleTask() only.
bool SchedulePane::onOk()
{
    if (m_bExistingTaskMode) {
        ShowTracesTask();
        return true;
    }
    if (!ScheduleTask())
        return false;
    emit taskScheduled();
    return true;
}
