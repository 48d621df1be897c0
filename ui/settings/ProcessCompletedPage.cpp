/*
 * Puts the offer to automate trace erasure into the settings dialog and routes the user's answer.
 * OfferTraceAutomation checks that the task name is free and then runs the page, which install
 * must have registered by then. From there one button leaves a prepared request with
 * ScheduleNowPage and switches the dialog to that page, while the other ends the dialog.
 */
#include "ui/settings/ProcessCompletedPage.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskScheduler.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/ScheduleNowPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One flag for the whole process, off until setOfferEnabled(true) is called.
bool& offerEnabled()
{
    static bool enabled = false;
    return enabled;
}

QString text(int id) { return LoadStringCurrent(id); }

} // namespace

void ProcessCompletedPage::install()
{
    CVFESubDlg::registerPage(CVFESubDlg::PageProcessCompleted,
                             [](CVFESubDlg& d) { return new ProcessCompletedPage(d); });
}

void ProcessCompletedPage::setOfferEnabled(bool enabled)
{
    offerEnabled() = enabled;
}

bool ProcessCompletedPage::isOfferEnabled()
{
    return offerEnabled();
}

// True means that the page was run, not that a task was scheduled: the dialog's result is dropped
// here. The enabled flag is not looked at either, so a caller that respects it has to ask
// isOfferEnabled first.
bool ProcessCompletedPage::OfferTraceAutomation(QWidget* parent)
{
    if (!IsScheduledTaskNameFree(QString::fromLatin1(ScheduledLaunch::kTracesTaskName)))
        return false;
    CVFESubDlg::runPage(CVFESubDlg::PageProcessCompleted, parent);
    return true;
}

ProcessCompletedPage::ProcessCompletedPage(CVFESubDlg& dialog) : SettingsPage(dialog)
{
    setObjectName(QStringLiteral("processCompletedPage"));
    setFont(UiResourceSet::get().font(UiResourceSet::FontText));

    m_heading = new QLabel(text(ids::kAutomateThisTask), this);
    m_heading->setObjectName(QStringLiteral("ctl387"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setFont(UiResourceSet::get().font(UiResourceSet::FontTitle));
    // The fixed blue is for the light theme; in the dark one the heading keeps the palette's own
    // text colour.
    if (!Theme::isDark()) {
        QPalette pal = m_heading->palette();
        pal.setColor(QPalette::WindowText, QColor(12, 130, 228));
        m_heading->setPalette(pal);
    }
    // The table keeps the line break as the two characters "\n".
    m_advice = new QLabel(text(ids::kAutomateTraceErasureAdvice).replace(QLatin1String("\\n"), QLatin1String("\n")),
                          this);
    m_advice->setObjectName(QStringLiteral("ctl388"));
    m_advice->setWordWrap(true);
    m_advice->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    m_scheduleNow = new QPushButton(text(ids::kScheduleNow), this);
    m_scheduleNow->setObjectName(QStringLiteral("ctl411"));
    m_scheduleNow->setMinimumWidth(theApp().m_nLanguage == 1 ? 110 : 100);
    // Off for both buttons, so that Enter does not press one of them as the dialog's automatic
    // default.
    m_scheduleNow->setAutoDefault(false);
    m_close = new QPushButton(text(ids::kClose), this);
    m_close->setObjectName(QStringLiteral("ctl390"));
    m_close->setMinimumWidth(100);
    m_close->setAutoDefault(false);
    connect(m_scheduleNow, &QPushButton::clicked, this, &ProcessCompletedPage::OnAutomateTask);
    connect(m_close, &QPushButton::clicked, this, &ProcessCompletedPage::OnClosePage);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_scheduleNow);
    bottom->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 14, 18, 10);
    layout->addWidget(m_heading);
    layout->addSpacing(8);
    layout->addWidget(m_advice, 1);
    layout->addLayout(bottom);
}

QString ProcessCompletedPage::title() const
{
    return text(ids::kProcessCompleted);
}

void ProcessCompletedPage::OnAutomateTask()
{
    // Works on a copy of the current request, so a store or program path set earlier is kept. With
    // kind 0, taskNameFor takes the fixed traces name and does not read taskName. OnScheduleNow
    // reads the request when OK is pressed, so it has to be in place by then.
    ScheduleNowPage::Request r = ScheduleNowPage::request();
    r.kind = 0;
    r.taskName.clear();
    r.editing = false;
    ScheduleNowPage::setRequest(r);
    dialog().switchPage(CVFESubDlg::PageScheduleNow);
}

void ProcessCompletedPage::OnClosePage()
{
    dialog().done(CVFESubDlg::ResultClosePage);
}
