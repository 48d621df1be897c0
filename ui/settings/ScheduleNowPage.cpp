/*
 * Lets the user pick when an erasure task runs and registers that task. What to schedule comes
 * from a request that the caller leaves through setRequest before the user confirms; how often and
 * when comes from the controls. OnFrequencyChanged keeps the controls in step with the chosen
 * frequency, and OnScheduleNow joins request and controls into one ScheduleErasureTask call. The
 * index in the frequency list is itself the frequency code used throughout: 0 once, 1 daily, 2
 * weekly, 3 monthly, 4 at start.
 */
#include "ui/settings/ScheduleNowPage.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskRegistration.h"
#include "schedule/TaskScheduler.h"
#include "ui/InterfaceLanguage.h"
#include "ui/UiResourceSet.h"
#include "ui/schedule/SchedulePane.h"
#include "ui/settings/CVFESubDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

// The one request shared by all instances of the page. It stays set after a dialog ends, so a
// caller must reset each field it cares about. The page does not delete the store it points to;
// that object has to outlive the scheduling call.
ScheduleNowPage::Request& current()
{
    static ScheduleNowPage::Request r;
    return r;
}

QString text(int id) { return LoadStringCurrent(id); }
QString withColon(int id) { return text(id) + QLatin1Char(':'); }

QLabel* heading(const QString& s, QWidget* parent)
{
    auto* l = new QLabel(s, parent);
    l->setFont(UiResourceSet::get().font(UiResourceSet::FontSmallHeading));
    return l;
}

} // namespace

void ScheduleNowPage::setRequest(const Request& request)
{
    current() = request;
}

const ScheduleNowPage::Request& ScheduleNowPage::request()
{
    return current();
}

void ScheduleNowPage::install()
{
    CVFESubDlg::registerPage(CVFESubDlg::PageScheduleNow, [](CVFESubDlg& d) { return new ScheduleNowPage(d); });
}

// Kind 0 has a fixed name; other kinds use the request's own. Spaces become underscores, so "My
// old files" is registered as "My_old_files".
QString ScheduleNowPage::taskNameFor(const Request& request)
{
    QString name = request.kind == 0 ? QString::fromLatin1(ScheduledLaunch::kTracesTaskName) : request.taskName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

ScheduleNowPage::ScheduleNowPage(CVFESubDlg& dialog) : SettingsPage(dialog)
{
    setObjectName(QStringLiteral("scheduleNowPage"));
    // Dates, month and day names in the user-interface language, whatever the system's is.
    setLocale(InterfaceLocale());
    setFont(UiResourceSet::get().font(UiResourceSet::FontText));

    auto* big = new QLabel(text(ids::kScheduleTaskHeading), this);
    big->setFont(UiResourceSet::get().font(UiResourceSet::FontSubtitle));
    auto* prompt = new QLabel(text(ids::kScheduleTaskPrompt), this);
    prompt->setWordWrap(true);

    m_frequency = new QComboBox(this);
    m_frequency->setObjectName(QStringLiteral("ctl401"));
    // The order matters: OnFrequencyChanged and OnScheduleNow test the index, and
    // ScheduleErasureTask receives it as it is. A new entry in the middle would shift the codes
    // after it.
    for (int id : {ids::kSchedOnce, ids::kSchedDaily, ids::kSchedWeekly, ids::kSchedMonthly, ids::kSchedEveryBoot})
        m_frequency->addItem(text(id));
    m_frequency->setMinimumWidth(120);
    // Both pickers start at the moment the page is built; OnScheduleNow joins them into one start
    // time.
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("ctl386"));
    m_date->setDisplayFormat(InterfaceDateFormat());
    m_date->setCalendarPopup(true);
    m_date->setMinimumWidth(120);
    m_time = new QTimeEdit(QTime::currentTime(), this);
    m_time->setObjectName(QStringLiteral("ctl385"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_time->setMinimumWidth(120);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->addWidget(heading(withColon(ids::kSchedFrequency), this), 0, 0, 1, 4);
    grid->addWidget(new QLabel(withColon(ids::kSchedRun), this), 1, 0);
    grid->addWidget(m_frequency, 1, 1);
    grid->addWidget(heading(withColon(ids::kSchedStartFrom), this), 2, 0, 1, 4);
    grid->addWidget(new QLabel(withColon(ids::kSchedDate), this), 3, 0);
    grid->addWidget(m_date, 3, 1);
    grid->addWidget(new QLabel(withColon(ids::kSchedTime), this), 3, 2, Qt::AlignRight);
    grid->addWidget(m_time, 3, 3);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(2, 1);

    // Daily and weekly: every how many days or weeks, and for weekly on which day.
    m_recurBlock = new QWidget(this);
    // The recurrence controls are children of this one widget, so hiding it hides them together.
    auto* recur = new QGridLayout(m_recurBlock);
    recur->setContentsMargins(0, 0, 0, 0);
    recur->setHorizontalSpacing(12);
    recur->addWidget(heading(withColon(ids::kSchedFrequencySettings), m_recurBlock), 0, 0, 1, 5);
    recur->addWidget(new QLabel(withColon(ids::kSchedRecurEvery), m_recurBlock), 1, 0);
    m_interval = new QLineEdit(QStringLiteral("1"), m_recurBlock);
    m_interval->setObjectName(QStringLiteral("ctl485"));
    m_interval->setMaxLength(3);
    // Digits only, three at most, but an empty box passes too; OnScheduleNow deals with that case.
    m_interval->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")),
                                                              m_interval));
    m_interval->setMaximumWidth(50);
    recur->addWidget(m_interval, 1, 1);
    m_unit = new QLabel(m_recurBlock);
    m_unit->setObjectName(QStringLiteral("ctl484"));
    recur->addWidget(m_unit, 1, 2);
    m_weekday = new QComboBox(m_recurBlock);
    m_weekday->setObjectName(QStringLiteral("ctl475"));
    // Needs the seven day strings to have consecutive ids from Sunday to Saturday. The index
    // passed on when scheduling is therefore 0 for Sunday and 6 for Saturday.
    for (int id = ids::kSchedSunday; id <= ids::kSchedSaturday; ++id)
        m_weekday->addItem(text(id));
    recur->addWidget(m_weekday, 1, 3);
    recur->setColumnMinimumWidth(0, 120);
    recur->setColumnStretch(4, 1);

    m_ok = new QPushButton(text(ids::kOk), this);
    m_ok->setObjectName(QStringLiteral("ctl383"));
    m_ok->setMinimumWidth(100);
    m_ok->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 16, 14);
    layout->addWidget(big);
    layout->addWidget(prompt);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(m_recurBlock);
    layout->addStretch();
    layout->addLayout(bottom);

    // Connected after the list was filled: adding the first item moves the index from -1 to 0,
    // which would otherwise call the handler while the page is being built. The block is hidden by
    // hand below to match that first entry, Once.
    connect(m_frequency, &QComboBox::currentIndexChanged, this, &ScheduleNowPage::OnFrequencyChanged);
    connect(m_ok, &QPushButton::clicked, this, &ScheduleNowPage::OnScheduleNow);
    m_recurBlock->hide();
}

QString ScheduleNowPage::title() const
{
    return text(ids::kScheduleNow);
}

// Daily (1) and weekly (2) show the recurrence block, and weekly adds the day list. The interval
// goes back to 1 on each change to one of these, so 10 days do not turn into 10 weeks when the
// user moves from daily to weekly.
void ScheduleNowPage::OnFrequencyChanged()
{
    const int f = m_frequency->currentIndex();
    const bool recurring = f == 1 || f == 2;
    m_recurBlock->setVisible(recurring);
    m_weekday->setVisible(f == 2);
    if (recurring)
        m_interval->setText(QStringLiteral("1"));
    m_unit->setText(text(f == 2 ? ids::kSchedWeeksOn : ids::kSchedDays));
    // An at-log-on task has no start: its pickers are not read.
    m_date->setEnabled(f != 4);
    m_time->setEnabled(f != 4);
}

// False when the start is refused or the registration fails; in both cases the dialog is left open
// with the user's choices.
bool ScheduleNowPage::OnScheduleNow()
{
    const QDateTime start(m_date->date(), m_time->time());
    const int frequency = m_frequency->currentIndex();
    // Checked before anything is registered. Frequency 4 skips the check, as its pickers are
    // disabled and may hold a time gone by.
    if (frequency != 4 && !SchedulePane::IsStartInFuture(start))
        return false;
    const Request& r = request();
    const QString name = taskNameFor(r);
    // An empty box counts as 1. Three digits give 999 at most, so the narrowing to uint16_t below
    // loses nothing.
    const int interval = m_interval->text().isEmpty() ? 1 : m_interval->text().toInt();
    // Without a store in the request, the page makes its own, which is freed on return; a store
    // from the request stays the caller's.
    std::unique_ptr<CVTask> own;
    CVTaskBase* store = r.store;
    if (!store) {
        own = std::make_unique<CVTask>();
        store = own.get();
    }
    // An empty program path means that the task starts this very executable.
    const QString program = r.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : r.programPath;
    store->m_texts = InterfaceTexts();
    // The task is registered under name, and its argument is the prefix followed by the same name,
    // underscores included, so the started program can tell which task it runs for.
    const bool ok = ScheduleErasureTask(theApp().m_strAppFolder, theApp().m_selectedPaths, *store, name,
                                        program, QLatin1String(ScheduledLaunch::kScheduledPrefix) + name, frequency, r.kind,
                                        uint16_t(interval), m_weekday->currentIndex(), start, r.editing);
    ShowMessage(text(ids::kScheduleErasure), QString(), text(ok ? ids::kSchedScheduled : ids::kSchedFailed),
                MB_ICON_INFORMATION, MB_LAYOUT_OK);
    // Ends the dialog only on success, after the message was closed.
    if (ok)
        dialog().done(CVFESubDlg::ResultScheduled);
    return ok;
}
