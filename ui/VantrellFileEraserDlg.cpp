#include "ui/settings/CAboutDlg.h"
#include "ui/settings/ProcessCompletedPage.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/VantrellFileEraserDlg.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/RegistryKeys.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseJobList.h"
#include "app/Texts.h"
#include "platform/Registry.h"
#include "ui/AppServices.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/settings/SettingsPages.h"
#include "ui/CEraserSummaryDlg.h"
#include "ui/EraseDeletedDataDlg.h"
#include "ui/EraseDiskDlg.h"
#include "ui/EraseVolumeDlg.h"
#include "ui/CStaticControl.h"
#include "ui/DisplayText.h"
#include "ui/FolderPicker.h"
#include "ui/HelpPage.h"
#include "ui/reports/CReportViewDlg.h"
#include "ui/traces/CRightViewDlg.h"
#include "ui/traces/CScanSummaryDlg.h"
#include "ui/InterfaceLanguage.h"
#include "ui/RunFromApp.h"
#include "records/ErasureDatabase.h"
#include "app/HelpLinks.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"
#include "ui/WipingWizard.h"
#include "ui/update/UpdateWizard.h"
#include "ui/schedule/SchedulePane.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// Window geometry in logical pixels (Qt scales for the screen).
constexpr int kWindowWidth = 900;
constexpr int kWindowHeight = 660;
constexpr int kBandTop = 37;
constexpr int kBandHeight = 41;
constexpr int kItemWidth = 222;
constexpr int kItemHeight = 50;
constexpr int kItemTop = 135;
// Seven items at the original pitch of 70 would reach below the bottom separator.
constexpr int kItemPitch = 66;
const QRect kPaneRect(232, 86, 660, 510);
const QRect kButtonRect(759, 616, 118, 34);
const QRect kWideButtonRect(715, 615, 169, 35);

struct ModeItem
{
    int command;
    EraseMode mode;
    int captionId;
    const char* icon;
};

// How long the traces mode must stay chosen with the arrow keys before its scan starts.
constexpr int kTracesScanRestMs = 500;

// Top to bottom, as the left pane shows them.
constexpr ModeItem kModeItems[] = {
    {CVantrellFileEraserDlg::CmdEraseFilesFolders, EraseMode::FilesFolders, ids::kEraseFilesAndFolders, "mode_files"},
    {CVantrellFileEraserDlg::CmdEraseDeletedData, EraseMode::FreeSpace, ids::kEraseDeletedData, "mode_freespace"},
    {CVantrellFileEraserDlg::CmdEraseTraces, EraseMode::Traces, ids::kEraseTraces, "mode_traces"},
    {CVantrellFileEraserDlg::CmdEraseVolume, EraseMode::Volume, ids::kEraseVolume, "mode_volume"},
    {CVantrellFileEraserDlg::CmdEraseDisk, EraseMode::Disk, ids::kEraseDisk, "mode_disk"},
    {CVantrellFileEraserDlg::CmdScheduleErasure, EraseMode::Schedule, ids::kScheduleErasure, "mode_schedule"},
    {CVantrellFileEraserDlg::CmdReports, EraseMode::Reports, ids::kReports, "mode_reports"},
};

int commandOfMode(EraseMode mode)
{
    for (const ModeItem& item : kModeItems)
        if (item.mode == mode)
            return item.command;
    return CVantrellFileEraserDlg::CmdEraseFilesFolders;
}

// String-table texts keep the "&&" of an ampersand; labels show plain text.
QString plainText(int id)
{
    QString s = LoadStringCurrent(id);
    s.replace(QLatin1String("&&"), QLatin1String("&"));
    return s;
}

RunRecorder*& runRecorder()
{
    static NullRunRecorder nullRecorder;
    static RunRecorder* recorder = &nullRecorder;
    return recorder;
}

// The progress page of an interactive run: the erasure worker runs over a copy of the erase
// list, its result lines go to the summary page and its end to the main window.
QWidget* startWipingWizard(QWidget* pane, CEraserSummaryDlg* summary, CVantrellFileEraserDlg* mainWindow)
{
    auto& app = theApp();
    auto* wizard = new WipingWizard(pane);
    // A page inside the right pane, not a window of its own.
    wizard->setWindowFlags(Qt::Widget);
    QObject::connect(wizard, &WipingWizard::resultLine, summary, &CEraserSummaryDlg::OnResultLine);
    summary->SetRun(&wizard->run());
    QObject::connect(wizard, &WipingWizard::eraseFinished, mainWindow,
                     &CVantrellFileEraserDlg::OnErasureFinished);
    QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFrom(app.EraseList());
    ErasureWorker::Settings settings = RunSettingsFromApp(app);
    // The worker has its own copy; the list is emptied here, on the thread that owns it.
    app.FreeEraseItemList();
    wizard->OnInitDialog(std::move(jobs), std::move(settings), *runRecorder(), summary);
    return wizard;
}

// A message text of the string table; "\\n" in a table stands for a line break.
QString messageText(int id)
{
    QString s = LoadStringCurrent(id);
    s.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return s;
}

CVantrellFileEraserDlg::ProgressStarter& progressStarter()
{
    static CVantrellFileEraserDlg::ProgressStarter starter = startWipingWizard;
    return starter;
}

struct AutomationOffer
{
    std::function<bool()> tracesTaskMissing;
    std::function<void()> offer;
};

AutomationOffer& automationOffer()
{
    static AutomationOffer offer;
    return offer;
}

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CVantrellFileEraserDlg::CVantrellFileEraserDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(kWindowWidth, kWindowHeight);
    buildControls();
    qApp->installEventFilter(this);
    OnInitDialog();
}

CVantrellFileEraserDlg::~CVantrellFileEraserDlg()
{
    // A sign-in that waits for the cloud gives up at once: the window never waits its time-out.
    m_cloudSignInStop = 1;
    if (m_cloudSignIn)
        m_cloudSignIn->wait();
    qApp->removeEventFilter(this);
    if (appServices().mainDialog == this)
        appServices().mainDialog = nullptr;
}

bool CVantrellFileEraserDlg::stopRunForClose()
{
    CVantrellFileEraserApp& app = theApp();
    if (!isRunGoing())
        return app.SearchRunning.load() == 0;
    // Asked already: the run is winding down and the window closes at its end.
    if (m_bCloseWhenRunEnds)
        return false;
    const bool stop = ShowMessage(app.m_strAppTitle, QString(),
                                  WipingWizard::stopQuestionText(app.m_nLanguage),
                                  MB_ICON_QUESTION, MB_LAYOUT_YES_NO)
        == IDYES;
    // The run may have ended while the question was open; then there is nothing to stop.
    if (!isRunGoing())
        return app.SearchRunning.load() == 0;
    if (!stop)
        return false;
    // The worker finishes its item's stop and the run's records on its own thread; this thread
    // goes on with its events, and OnErasureFinished closes the window.
    m_bCloseWhenRunEnds = true;
    if (auto* wizard = qobject_cast<WipingWizard*>(m_progressPage.data()))
        wizard->requestStop();
    return false;
}

bool CVantrellFileEraserDlg::isRunGoing() const
{
    auto* wizard = qobject_cast<WipingWizard*>(m_progressPage.data());
    return wizard && wizard->isRunning();
}

void CVantrellFileEraserDlg::setRunRecorder(RunRecorder* recorder)
{
    static NullRunRecorder nullRecorder;
    runRecorder() = recorder ? recorder : &nullRecorder;
}

void CVantrellFileEraserDlg::setCommandHandler(int commandId, std::function<void()> handler)
{
    m_handlers[commandId] = std::move(handler);
}

void CVantrellFileEraserDlg::buildControls()
{
    const UiResourceSet& res = UiResourceSet::get();

    m_titleBand = new QWidget(this);
    m_titleBand->setObjectName(QStringLiteral("ctl1000"));
    m_titleBand->setAutoFillBackground(true);
    m_titleBand->setGeometry(0, kBandTop, kWindowWidth, kBandHeight);

    m_icon = makeLabel(this, "ctl1041");
    m_icon->setGeometry(372, 10, 18, 18);
    m_title = makeLabel(this, "ctl1022");
    m_title->setGeometry(396, 7, 260, 24);

    auto strip = [this](int id, int x) {
        auto* c = new CStaticControl(id, this);
        c->setGeometry(x, 46, 24, 24);
        c->setKeyboardActivatable(true);
        connect(c, &CStaticControl::clicked, this, &CVantrellFileEraserDlg::runCommand);
        return c;
    };
    auto separator = [this](const char* name, int x) {
        QLabel* s = makeLabel(this, name);
        s->setGeometry(x, 49, 20, 20);
        return s;
    };
    m_menu = strip(CmdMenu, 16);
    m_sep1006 = separator("ctl1006", 46);
    m_settings = strip(CmdSettings, 70);
    m_update = strip(CmdUpdate, 110);
    m_cloud = strip(CmdCloud, 150);
    m_about = strip(CmdAbout, 190);
    m_sep1010 = separator("ctl1010", 192);
    m_sep1008 = separator("ctl1008", 218);
    m_help = strip(CmdHelp, 244);

    auto titleButton = [this](int id, int x) {
        auto* c = new CStaticControl(id, this);
        c->setGeometry(x, 0, 45, 29);
        c->setKeyboardActivatable(true);
        connect(c, &CStaticControl::clicked, this, &CVantrellFileEraserDlg::runCommand);
        return c;
    };
    m_minimize = titleButton(CmdMinimize, 810);
    m_maximize = titleButton(1055, 810);
    m_maximize->setCursor(Qt::ArrowCursor);
    // The window has a fixed size: a Maximize that does nothing is not offered.
    m_maximize->hide();
    m_close = titleButton(CmdClose, 855);

    m_logo = makeLabel(this, "ctl1004");
    m_logo->setGeometry(792, 42, 102, 31);

    m_selectLabel = makeLabel(this, "ctl1023");
    m_selectLabel->setFont(res.font(UiResourceSet::FontHeading));

    m_vSeparator = new QFrame(this);
    m_vSeparator->setObjectName(QStringLiteral("ctl1021"));
    m_vSeparator->setFrameShape(QFrame::VLine);
    m_vSeparator->setFrameShadow(QFrame::Sunken);
    m_vSeparator->setGeometry(222, 80, 2, 521);

    m_pane = new QGroupBox(this);
    m_pane->setObjectName(QStringLiteral("ctl1038"));
    m_pane->setFlat(true);
    m_pane->setGeometry(kPaneRect);

    m_hSeparator = new QFrame(this);
    m_hSeparator->setObjectName(QStringLiteral("ctl1020"));
    m_hSeparator->setFrameShape(QFrame::HLine);
    m_hSeparator->setFrameShadow(QFrame::Sunken);
    m_hSeparator->setGeometry(1, 600, kWindowWidth - 2, 2);

    auto bottom = [this](int id, const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(kButtonRect);
        // Enter must never press a button of this window.
        b->setAutoDefault(false);
        b->setDefault(false);
        // Reachable with Tab and pressed with Space, like every other button.
        b->setFocusPolicy(Qt::StrongFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, id] { runCommand(id); });
        return b;
    };
    m_stop = bottom(CmdStop, "stopButton");
    m_eraseNow = bottom(CmdEraseNow, "eraseNowButton");
    m_ok = bottom(CmdOk, "okButton");
    m_next = bottom(CmdNext, "nextButton");
}

void CVantrellFileEraserDlg::OnInitDialog()
{
    auto& app = theApp();
    app.m_nProcessMode = 1;
    m_title->setText(app.m_strAppTitle.isEmpty() ? LoadStringCurrent(ids::kAppTitle) : app.m_strAppTitle);
    m_title->setFont(UiResourceSet::get().font(UiResourceSet::FontText));
    setWindowTitle(m_title->text());

    const bool german = app.m_nLanguage == 1;
    m_settings->setToolTip(german ? QStringLiteral("Einstellungen") : QStringLiteral("Settings"));
    m_about->setToolTip(german ? QStringLiteral("Über Vantrell File Eraser")
                               : QStringLiteral("About Vantrell File Eraser"));
    m_help->setToolTip(german ? QStringLiteral("Öffnen Sie das Hilfehandbuch")
                              : QStringLiteral("Open Help Manual"));
    m_update->setToolTip(german ? QStringLiteral("Aktualisieren Vantrell File Eraser")
                                : QStringLiteral("Update Vantrell File Eraser"));

    // Help opens the manual of the UI language; the other menu commands get their windows from
    // the parts of the program that own them (setCommandHandler).
    setCommandHandler(CmdHelp, [] {
        // Without a configured address (a fresh install) the help page shipped with the program
        // opens.
        if (!HelpLinks::open(HelpLinks::helpLink(theApp().m_nLanguage)))
            HelpPage::open();
    });
    setCommandHandler(CmdCloud, [this] { RunCloudPage(this, [this](int connected) { OnCloudState(connected); }); });
    InstallSettingsPages();

    setCommandHandler(CmdSettings, [this] { CVFESubDlg::runPage(CVFESubDlg::PageGeneralSettings, this); });
    // The scan summary's link opens the settings on their Erase Traces tab.
    CScanSummaryDlg::setScanSettingsOpener([](QWidget* parent) { GeneralSettingsPage::OpenScanSettings(parent); });
    setCommandHandler(CmdAbout, [this] {
        CAboutDlg about(this);
        about.exec();
    });

    LoadButtonTexts();
    LayoutMenuStrip();
    CreateLeftPaneItems();
    StyleBottomButtons();
    ApplyTheme();
    enterMode(EraseMode::FilesFolders);

    setCommandHandler(CmdUpdate, [this] { OnCheckForUpdates(); });
    // What earlier downloads left (their installers have started since) goes now.
    CAutoUpdater::RemoveStaleDownloads();
    // Start-up update check, when the user asked for it: once the window is up, so that the
    // wizard has its owner on the screen.
    QTimer::singleShot(0, this, [this] {
        if (!isBusy() && RunStartupUpdateCheck(this))
            QDialog::done(QDialog::Rejected);
    });

    m_title->setFocus();
}

// ---- look ----------------------------------------------------------------------------------------

void CVantrellFileEraserDlg::ApplyTheme()
{
    const int theme = theApp().m_nTheme;
    Theme::apply(theme);
    setPalette(QApplication::palette());
    if (theme != Theme::Dark) {
        m_hSeparator->show();
        m_vSeparator->show();
    }
    QPalette band = m_titleBand->palette();
    band.setColor(QPalette::Window, Theme::titleBand());
    m_titleBand->setPalette(band);
    m_icon->setPixmap(Theme::image(QStringLiteral("app_icon"), m_icon->size()));
    setWindowIcon(QIcon(Theme::image(QStringLiteral("app_icon"), QSize(64, 64))));
    update();
}

void CVantrellFileEraserDlg::LayoutMenuStrip()
{
    m_sep1006->move(46, 49);
    m_sep1008->move(theApp().m_nScalePercent == 125 ? 203 : 218, 49);
    m_cloud->show();
    m_sep1010->hide();
    const QSize iconSize(24, 24);
    m_menu->setPixmap(Theme::icon(QStringLiteral("menu"), iconSize));
    m_settings->setPixmap(Theme::icon(QStringLiteral("settings"), iconSize));
    m_about->setPixmap(Theme::icon(QStringLiteral("about"), iconSize));
    m_help->setPixmap(Theme::icon(QStringLiteral("help"), iconSize));
    m_update->setPixmap(Theme::icon(QStringLiteral("update"), iconSize));
    for (QLabel* s : {m_sep1006, m_sep1008, m_sep1010})
        s->setPixmap(Theme::icon(QStringLiteral("separator"), QSize(20, 20)));
    // Sign in to the cloud account at start-up and on every theme change, so that a window
    // run gets its ID from the cloud; without an account the session stays off.
    OnCloudState(theApp().m_bCloudSession ? 1 : 0);
    startCloudSignIn();
}

void CVantrellFileEraserDlg::startCloudSignIn()
{
    auto& app = theApp();
    const StartupServices& services = startupServices();
    if (!services.cloudSignIn) {
        if (services.cloudLogin)
            services.cloudLogin(app, app.m_strCloudApiUrl, app.m_strCloudUserId,
                                app.ScrambleText(app.m_strCloudPassword));
        OnCloudState(app.m_bCloudSession ? 1 : 0);
        return;
    }
    // One sign-in at a time: a change meanwhile asks again, with the settings of then, once the
    // running one has answered.
    if (m_cloudSignIn) {
        m_bCloudSignInAgain = true;
        return;
    }
    auto answer = std::make_shared<std::atomic<bool>>(false);
    m_cloudSignIn.reset(QThread::create(
        [signIn = services.cloudSignIn, url = app.m_strCloudApiUrl, user = app.m_strCloudUserId,
         password = app.ScrambleText(app.m_strCloudPassword), stop = &m_cloudSignInStop, answer] {
            *answer = signIn(url, user, password, stop);
        }));
    connect(m_cloudSignIn.get(), &QThread::finished, this, [this, answer] {
        if (!m_cloudSignIn)
            return;
        m_cloudSignIn->wait();
        m_cloudSignIn.reset();
        if (m_cloudSignInStop.load() != 0)
            return;
        theApp().m_bCloudSession = answer->load();
        OnCloudState(answer->load() ? 1 : 0);
        emit cloudSignInFinished(answer->load());
        if (std::exchange(m_bCloudSignInAgain, false))
            startCloudSignIn();
    }, Qt::QueuedConnection);
    m_cloudSignIn->start();
}

void CVantrellFileEraserDlg::LoadButtonTexts()
{
    auto& app = theApp();
    const uint16_t langId = StringTable::langIdFromLanguageIndex(app.m_nLanguage);
    if (langId != 0)
        app.m_wUiLangId = langId;
    // The record store's notices speak the windows' language.
    if (appServices().db)
        appServices().db->setTextLanguage(InterfaceTexts().language);
    // Qt's own windows (the file picker) follow the interface language too.
    InstallQtTranslations(app.m_nLanguage);
    m_eraseNow->setText(plainText(ids::kEraseNowButton));
    m_stop->setText(plainText(ids::kStopButton));
    m_ok->setText(plainText(ids::kOkButton));
    m_next->setText(plainText(ids::kNextButton));
    // French and Italian need a wider Erase Now button; any text longer still widens the button
    // to the left, its right edge staying where it is.
    for (QPushButton* b : {m_eraseNow, m_stop, m_ok, m_next}) {
        QRect r = (b == m_eraseNow && (app.m_nLanguage == 2 || app.m_nLanguage == 5)) ? kWideButtonRect
                                                                                      : kButtonRect;
        const int needed = QFontMetrics(UiResourceSet::get().font(UiResourceSet::FontButton))
                               .horizontalAdvance(b->text())
                           + 16;
        if (needed > r.width())
            r.setLeft(r.right() - needed + 1);
        b->setGeometry(r);
    }
    OnOkButton();
}

void CVantrellFileEraserDlg::CreateLeftPaneItems()
{
    m_selectLabel->setFont(UiResourceSet::get().font(UiResourceSet::FontHeading));
    LayoutSeparator();
    int row = 0;
    for (const ModeItem& item : kModeItems) {
        CStaticControl*& c = m_modeItems[item.command];
        if (!c) {
            c = new CStaticControl(item.command, this);
            connect(c, &CStaticControl::clicked, this, &CVantrellFileEraserDlg::runCommand);
        }
        c->setAccessibleName(plainText(item.captionId));
        c->setGeometry(0, kItemTop + row * kItemPitch, kItemWidth, kItemHeight);
        c->show();
        ++row;
    }
}

void CVantrellFileEraserDlg::LayoutSeparator()
{
    m_vSeparator->setGeometry(222, 80, 2, 521);
}

QPixmap CVantrellFileEraserDlg::modeItemImage(int commandId, bool selected) const
{
    const ModeItem* item = nullptr;
    for (const ModeItem& m : kModeItems)
        if (m.command == commandId)
            item = &m;
    const qreal dpr = qApp->devicePixelRatio();
    QPixmap pm(QSize(kItemWidth, kItemHeight) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    if (!item)
        return pm;
    const bool dark = Theme::isDark();
    QColor text = dark ? QColor(225, 225, 225) : QColor(60, 60, 66);
    QColor iconColour = dark ? QColor(200, 200, 200) : QColor(90, 90, 98);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        p.fillRect(QRect(0, 2, kItemWidth, kItemHeight - 4), dark ? QColor(12, 130, 228) : QColor(221, 236, 252));
        p.fillRect(QRect(0, 2, 5, kItemHeight - 4), dark ? QColor(255, 255, 255) : Theme::accent());
        text = dark ? QColor(Qt::white) : Theme::accent();
        iconColour = text;
    }
    p.drawPixmap(18, 13, Theme::tinted(QLatin1String(item->icon), QSize(24, 24), iconColour));
    QFont f = UiResourceSet::get().font(selected ? UiResourceSet::FontTextBold : UiResourceSet::FontText);
    p.setFont(f);
    p.setPen(text);
    const QString caption = (item->captionId == ids::kEraseDisk && LoadStringCurrent(ids::kEraseDisk).isEmpty())
                                ? QStringLiteral("Erase Disk")
                                : plainText(item->captionId);
    const QRect textRect(54, 0, kItemWidth - 60, kItemHeight);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
               QFontMetrics(f).elidedText(caption, Qt::ElideRight, textRect.width() * 2));
    p.end();
    return pm;
}

void CVantrellFileEraserDlg::UpdateLeftPaneImages()
{
    m_selectLabel->setGeometry(15, 100, 200, 25);
    m_selectLabel->setText(plainText(ids::kSelectOption));
    QPalette pal = m_selectLabel->palette();
    pal.setColor(QPalette::WindowText, theApp().m_nTheme == 0 ? QColor(76, 76, 76) : QColor(Qt::white));
    m_selectLabel->setPalette(pal);
    const int current = commandOfMode(theApp().CurrentMode);
    for (auto& [command, item] : m_modeItems) {
        item->setPixmap(modeItemImage(command, command == current));
        item->setProperty("selected", command == current);
        // The mode list is one stop of the Tab key, on the current mode; the arrow keys move
        // through it.
        item->setKeyboardActivatable(command == current);
    }
    // The focus in the list moves with the mode (a click elsewhere leaves it on the old one).
    for (auto& [command, item] : m_modeItems)
        if (command != current && item->hasFocus() && m_modeItems.count(current))
            m_modeItems[current]->setFocus(Qt::OtherFocusReason);
}

void CVantrellFileEraserDlg::StyleBottomButtons()
{
    m_close->setHoverImages(Theme::image(QStringLiteral("close"), QSize(45, 29)),
                            Theme::image(QStringLiteral("close_hover"), QSize(45, 29)));
    m_maximize->setHoverImages(Theme::image(QStringLiteral("maximize"), QSize(45, 29)),
                               Theme::image(QStringLiteral("maximize_hover"), QSize(45, 29)));
    m_minimize->setHoverImages(Theme::image(QStringLiteral("minimize"), QSize(45, 29)),
                               Theme::image(QStringLiteral("minimize_hover"), QSize(45, 29)));
    m_logo->setPixmap(Theme::image(Theme::isDark() ? QStringLiteral("logo_dark") : QStringLiteral("logo_light"),
                                   m_logo->size()));
    const QFont font = UiResourceSet::get().font(UiResourceSet::FontButton);
    auto style = [&font](QPushButton* b, const QColor& face) {
        b->setFont(font);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: %1; color: white; border: none; border-radius: 3px; }"
            "QPushButton:hover { background-color: %2; color: white; }"
            "QPushButton:pressed { background-color: %3; color: white; }"
            // The keyboard focus shows as a frame that stands out from the window.
            "QPushButton:focus { border: 2px solid %4; }")
                             .arg(face.name(), face.lighter(112).name(), face.darker(115).name(),
                                  Theme::isDark() ? QStringLiteral("#ffffff") : QStringLiteral("#062c4d")));
    };
    style(m_stop, Theme::stopRed());
    style(m_eraseNow, Theme::buttonFace());
    style(m_ok, Theme::buttonFace());
    style(m_next, Theme::buttonFace());
}

void CVantrellFileEraserDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The thin edge of a window that draws its own frame.
    QPainter p(this);
    p.setPen(Theme::isDark() ? QColor(70, 70, 70) : QColor(190, 190, 190));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- commands ------------------------------------------------------------------------------------

bool CVantrellFileEraserDlg::isBusy() const
{
    return isRunGoing() || theApp().SearchRunning.load() != 0;
}

void CVantrellFileEraserDlg::callHandler(int commandId)
{
    auto it = m_handlers.find(commandId);
    if (it != m_handlers.end() && it->second)
        it->second();
}

void CVantrellFileEraserDlg::runCommand(int commandId)
{
    switch (commandId) {
    case CmdEraseTraces: OnEraseTraces(); break;
    case CmdEraseDeletedData: OnEraseDeletedData(); break;
    case CmdEraseFilesFolders: OnEraseFilesFolders(); break;
    case CmdScheduleErasure: OnScheduleErasure(); break;
    case CmdEraseVolume: OnEraseVolume(); break;
    case CmdReports: OnReports(); break;
    case CmdEraseDisk: OnEraseDisk(); break;
    case CmdStop: OnStop(); break;
    case CmdEraseNow: OnEraseNow(); break;
    case CmdOk: OnOkButton(); break;
    case CmdNext: OnNextButton(); break;
    case CmdMenu: OnMenuToggle(); break;
    case CmdClose: OnCloseButton(); break;
    case CmdMinimize: showMinimized(); break;
    case CmdSettings:
    case CmdAbout:
    case CmdHelp:
    case CmdUpdate:
    case CmdCloud:
        if (!isBusy())
            callHandler(commandId);
        break;
    default: break;   // the maximise picture has no command
    }
}

void CVantrellFileEraserDlg::OnCheckForUpdates()
{
    if (isBusy())
        return;
    // The installer replaces the program: once it runs, the program ends.
    if (RunUpdateWizard(this))
        QDialog::done(QDialog::Rejected);
}

CRightViewDlg* CVantrellFileEraserDlg::tracesPage() const
{
    return qobject_cast<CRightViewDlg*>(m_modePage.data());
}

void CVantrellFileEraserDlg::setAutomationOffer(std::function<bool()> tracesTaskMissing, std::function<void()> offer)
{
    automationOffer() = {std::move(tracesTaskMissing), std::move(offer)};
}

void CVantrellFileEraserDlg::OnEraseTraces() { enterMode(EraseMode::Traces); }
void CVantrellFileEraserDlg::OnEraseDeletedData() { enterMode(EraseMode::FreeSpace); }
void CVantrellFileEraserDlg::OnEraseFilesFolders() { enterMode(EraseMode::FilesFolders); }
void CVantrellFileEraserDlg::OnScheduleErasure() { enterMode(EraseMode::Schedule); }
void CVantrellFileEraserDlg::OnEraseVolume() { enterMode(EraseMode::Volume); }
void CVantrellFileEraserDlg::OnReports() { enterMode(EraseMode::Reports); }
void CVantrellFileEraserDlg::OnEraseDisk() { enterMode(EraseMode::Disk); }

QRect CVantrellFileEraserDlg::paneRect() const
{
    return m_pane->contentsRect();
}

void CVantrellFileEraserDlg::destroyPages()
{
    // Deleted at once, so that the next page never shares the pane with an old one.
    delete m_filesPage.data();
    delete m_summaryPage.data();
    if (QWidget* progress = m_progressPage.data()) {
        m_progressPage = nullptr;
        progress->hide();
        progress->deleteLater();
    }
    delete m_modePage.data();
}

void CVantrellFileEraserDlg::showPage(QWidget* page, bool focus)
{
    page->setGeometry(paneRect());
    page->show();
    page->raise();
    if (focus)
        page->setFocus();
}

void CVantrellFileEraserDlg::enterMode(EraseMode mode)
{
    if (isBusy())
        return;
    theApp().CurrentMode = mode;
    UpdateLeftPaneImages();
    HideBottomButtons();
    if (mode == EraseMode::FreeSpace || mode == EraseMode::FilesFolders || mode == EraseMode::Volume
        || mode == EraseMode::Disk)
        m_eraseNow->show();
    destroyPages();
    if (mode == EraseMode::FilesFolders) {
        m_filesPage = new CEraseFileFolderDlg(m_pane);
        showPage(m_filesPage, false);
    } else if (mode == EraseMode::FreeSpace || mode == EraseMode::Volume || mode == EraseMode::Disk) {
        // The volume and disk pages live in m_modePage; RunEraseNow finds them by their type.
        if (mode == EraseMode::FreeSpace)
            m_modePage = new CEraseDeletedDataDlg(m_pane);
        else if (mode == EraseMode::Volume)
            m_modePage = new CEraseVolumeDlg(m_pane);
        else
            m_modePage = new CEraseDiskDlg(m_pane);
        showPage(m_modePage, mode == EraseMode::FreeSpace);
    } else if (mode == EraseMode::Reports) {
        m_modePage = new CReportViewDlg(m_pane);
        showPage(m_modePage, true);
    } else if (mode == EraseMode::Schedule) {
        auto* pane = new SchedulePane(m_pane);
        m_modePage = pane;
        connect(pane, &SchedulePane::okButtonOnly, this, [this] {
            HideBottomButtons();
            m_ok->show();
        });
        connect(pane, &SchedulePane::nextButtonOnly, this, [this] {
            HideBottomButtons();
            m_next->show();
        });
        // The page starts over once its handler has returned.
        connect(pane, &SchedulePane::taskScheduled, this, [this] { enterMode(EraseMode::Schedule); },
                Qt::QueuedConnection);
        showPage(m_modePage, true);
        pane->ShowTracesTask();
    } else if (mode == EraseMode::Traces) {
        auto* page = new CRightViewDlg(m_pane);
        m_modePage = page;
        // Erase Now is offered only once the scan has filled the tree.
        connect(page, &CRightViewDlg::scanFinished, this, [this, page](bool filled) {
            if (!filled || theApp().CurrentMode != EraseMode::Traces || isBusy())
                return;
            OnShowNextButton();
            delete m_scanSummary.data();
            m_scanSummary = new CScanSummaryDlg(page->scanSize(), this);
            m_scanSummary->setAttribute(Qt::WA_DeleteOnClose);
            m_scanSummary->open();
        });
        showPage(m_modePage, false);
        if (m_bModeByArrowKey) {
            // Reached with an arrow key: the scan starts once the selection has rested; moving
            // on deletes the page and with it the timer.
            QTimer::singleShot(kTracesScanRestMs, page, [page] { page->ShowEraseTracesView(); });
        } else {
            page->ShowEraseTracesView();
        }
    } else {
        // The pages of these modes come with their own parts of the program; until then the
        // pane stays empty.
        m_modePage = new QWidget(m_pane);
        m_modePage->setObjectName(QStringLiteral("emptyPage%1").arg(modeNumber(mode)));
        showPage(m_modePage, mode == EraseMode::Volume || mode == EraseMode::Schedule
                                 || mode == EraseMode::Reports || mode == EraseMode::Disk);
    }
    // Repaint the separator over the new page.
    m_vSeparator->hide();
    m_vSeparator->show();
}

void CVantrellFileEraserDlg::HideBottomButtons()
{
    for (QPushButton* b : {m_eraseNow, m_stop, m_ok, m_next})
        if (b)
            b->hide();
}

void CVantrellFileEraserDlg::OnEraseNow()
{
    RunEraseNow();
}

void CVantrellFileEraserDlg::RunEraseNow()
{
    auto& app = theApp();
    // A second run must never start over a running one, nor a run during a file search.
    if (app.SearchRunning.load() != 0 || isRunGoing())
        return;
    // Whatever an earlier, abandoned hand-over left behind must not be erased with this run.
    app.FreeEraseItemList();

    const EraseMode mode = app.CurrentMode;
    switch (mode) {
    case EraseMode::FilesFolders:
        app.m_nEraseSource = 6;
        if (!m_filesPage || !m_filesPage->AddCheckedItems())
            return;
        break;
    case EraseMode::Traces: {
        app.m_nEraseSource = 7;
        auto* page = qobject_cast<CRightViewDlg*>(m_modePage.data());
        // A checked node whose paths map to nothing on this machine queues nothing: the user is
        // told, as when nothing is checked, instead of running an empty erasure.
        if (page && page->anyChecked() && page->AddCheckedTraces(app) > 0) {
            if (!app.EraseList().isEmpty())
                break;
            // The checked traces are not there (any more): nothing to confirm or to run.
            app.FreeEraseItemList();
            ShowMessage(LoadStringCurrent(ids::kSelectToErase), QString(), LoadStringCurrent(ids::kNothingFoundToErase),
                        MB_ICON_INFORMATION, MB_LAYOUT_OK);
            return;
        }
        app.FreeEraseItemList();
        ShowMessage(LoadStringCurrent(ids::kSelectToErase), QString(), LoadStringCurrent(ids::kSelectItemToProceed),
                    MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    case EraseMode::FreeSpace: {
        auto* page = qobject_cast<CEraseDeletedDataDlg*>(m_modePage.data());
        if (page && page->AddCheckedVolumes())
            break;
        ShowMessage(LoadStringCurrent(ids::kSelectToErase), QString(),
                    LoadStringCurrent(ids::kSelectVolumeForFreeSpace), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    case EraseMode::Volume: {
        auto* page = qobject_cast<CEraseVolumeDlg*>(m_modePage.data());
        if (page && page->AddCheckedVolumes())
            break;
        ShowMessage(LoadStringCurrent(ids::kSelectVolume), QString(), LoadStringCurrent(ids::kSelectAtLeastOneVolume),
                    MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    case EraseMode::Disk: {
        auto* page = qobject_cast<CEraseDiskDlg*>(m_modePage.data());
        if (page && page->AddSelectedDisk())
            break;
        ShowMessage(QString(), QString(), QStringLiteral("Select Disk to start the erasure process."),
                    MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    default:
        return;
    }

    const int mainTextId = mode == EraseMode::FreeSpace ? ids::kConfirmEraseFreeSpace
                           : (mode == EraseMode::FilesFolders ? ids::kConfirmEraseFiles : ids::kConfirmEraseSelected);
    const int answer = ShowMessage(LoadStringCurrent(ids::kConfirmToProceed), LoadStringCurrent(ids::kConfirmErasure),
                                   confirmationText(mode, messageText(mainTextId)), MB_ICON_QUESTION,
                                   MB_LAYOUT_PROCEED_CANCEL);
    // Only Proceed starts a run; Cancel or a closed box leaves nothing behind.
    if (answer != IDOK) {
        app.FreeEraseItemList();
        return;
    }

    const ProgressStarter& starter = progressStarter();
    if (!starter) {
        app.FreeEraseItemList();
        return;
    }
    QHash<QString, QString> captions;
    if (auto* page = qobject_cast<CEraseDeletedDataDlg*>(m_modePage.data()))
        captions = page->CheckedCaptions();
    destroyPages();
    HideBottomButtons();
    m_stop->show();
    m_summaryPage = new CEraserSummaryDlg(mode, m_pane);
    m_summaryPage->SetVolumeCaptions(captions);
    m_summaryPage->setGeometry(paneRect());
    m_summaryPage->hide();
    QWidget* progress = starter(m_pane, m_summaryPage, this);
    if (!progress) {
        // The run could not start: nothing was erased, the list must not linger.
        app.FreeEraseItemList();
        delete m_summaryPage.data();
        enterMode(mode);
        return;
    }
    m_progressPage = progress;
    showPage(progress, false);
}

QString CVantrellFileEraserDlg::confirmationText(EraseMode mode, const QString& question) const
{
    // Free-space, volume and disk jobs name what they will erase, so that the user confirms a
    // device and not just "the selected data".
    QStringList items;
    bool systemVolume = false;
    if (auto* page = qobject_cast<CEraseDeletedDataDlg*>(m_modePage.data())) {
        items = page->CheckedDescriptions();
        systemVolume = mode == EraseMode::Volume && page->SystemVolumeChecked();
    } else if (auto* page = qobject_cast<CEraseDiskDlg*>(m_modePage.data())) {
        const QString d = page->SelectedDescription();
        if (!d.isEmpty())
            items << d;
    }
    if (auto* page = qobject_cast<CRightViewDlg*>(m_modePage.data()); page && mode == EraseMode::Traces)
        return question + QStringLiteral("\n\n") + tracesConfirmation(page->DescribeCheckedTraces());
    if (mode == EraseMode::FilesFolders)
        return question + QStringLiteral("\n\n") + filesConfirmation();
    if (items.isEmpty())
        return question;
    QString text = question + QStringLiteral("\n\n") + LoadStringCurrent(ids::kThisJobErases);
    for (const QString& item : std::as_const(items))
        text += QStringLiteral("\n\u2022 ") + item;
    if (systemVolume)
        text += QStringLiteral("\n\n") + LoadStringCurrent(ids::kSystemVolumeJob);
    return text;
}

QString CVantrellFileEraserDlg::tracesConfirmation(const TraceRunSummary& summary)
{
    // Per program and person the checked leaves; then, in words of their own, the user's own
    // data among them, and whose homes the run reaches (run as root it reaches every person's).
    QString text = LoadStringCurrent(ids::kTracesRunErases);
    for (const TraceRunSummary::Group& g : summary.groups) {
        const QString leaves = g.leaves.join(QStringLiteral(", "));
        text += QStringLiteral("\n\u2022 ")
                + (g.person.isEmpty() ? LoadStringCurrent(ids::kTracesGroupOnly).arg(g.program, leaves)
                                      : LoadStringCurrent(ids::kTracesProgramPerson).arg(g.program, g.person, leaves));
    }
    QStringList own;
    if (summary.savedPasswords)
        own << LoadStringCurrent(ids::kOwnSavedPasswords);
    if (summary.bookmarks)
        own << LoadStringCurrent(ids::kOwnBookmarks);
    if (summary.browserSettings)
        own << LoadStringCurrent(ids::kOwnBrowserSettings);
    if (!own.isEmpty())
        text += QStringLiteral("\n\n") + LoadStringCurrent(ids::kTracesOwnData).arg(own.join(QStringLiteral(", ")));
    if (summary.firefoxPlaces)
        text += QStringLiteral("\n") + LoadStringCurrent(ids::kTracesFirefoxPlaces);
    if (!summary.homes.isEmpty())
        text += QStringLiteral("\n\n") + LoadStringCurrent(ids::kTracesHomes).arg(summary.homes.join(QStringLiteral(", ")));
    return text;
}

QString CVantrellFileEraserDlg::filesConfirmation()
{
    // The items as queued: their number and size, the first few paths, and how they are erased.
    constexpr int kShown = 5;
    auto& app = theApp();
    const EraseJobList& list = app.EraseList();
    // A chosen folder is one job that counts the files and folders found in it.
    const int64_t items = list.itemCount();
    QString text = LoadStringCurrent(ids::kFilesRunErases).arg(items).arg(DisplaySize(list.totalSize()));
    int shown = 0;
    for (const EraseItemNode* n = list.head(); n && shown < kShown; n = n->pNext, ++shown)
        text += QStringLiteral("\n\u2022 ") + n->strPath;
    if (list.count() > std::size_t(kShown))
        text += QStringLiteral("\n") + LoadStringCurrent(ids::kFilesRunMore).arg(list.count() - std::size_t(kShown));
    // The run about to start takes these from the settings.
    text += QStringLiteral("\n\n") + LoadStringCurrent(ids::kRunAlgorithm)
                                          .arg(DisplayAlgorithmName(app.m_nAlgorithm),
                                               DisplayVerificationName(app.m_nVerification));
    return text;
}

void CVantrellFileEraserDlg::OnStop()
{
    if (auto* wizard = qobject_cast<WipingWizard*>(m_progressPage.data()))
        wizard->requestStop();
}

void CVantrellFileEraserDlg::OnOkButton()
{
    const EraseMode mode = theApp().CurrentMode;
    if (mode == EraseMode::Schedule) {
        if (auto* pane = qobject_cast<SchedulePane*>(m_modePage.data()))
            pane->onOk();
        callHandler(CmdOk);
        return;
    }
    enterMode(mode);
}

void CVantrellFileEraserDlg::OnNextButton()
{
    if (theApp().CurrentMode == EraseMode::Schedule)
        if (auto* pane = qobject_cast<SchedulePane*>(m_modePage.data()))
            pane->onNext();
    callHandler(CmdNext);
}

void CVantrellFileEraserDlg::OnMenuToggle()
{
    const bool show = m_bStripExpanded == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_settings, m_about, m_help, m_update, m_sep1008,
                                                      m_cloud, m_sep1006})
        w->setVisible(show);
    m_bStripExpanded = show ? 1 : 0;
}

void CVantrellFileEraserDlg::OnCloseButton()
{
    if (isBusy() && !stopRunForClose())
        return;
    QDialog::done(QDialog::Rejected);
}

void CVantrellFileEraserDlg::OnErasureFinished(int notCancelled)
{
    HideBottomButtons();
    m_ok->show();
    if (theApp().CurrentMode != EraseMode::Schedule) {
        // What the record store made of the run, read while the progress page still owns it.
        QString recordNote;
        if (auto* wizard = qobject_cast<WipingWizard*>(m_progressPage.data()))
            if (const ErasureWorker* worker = wizard->worker()) {
                recordNote = worker->recordNote();
                if (!worker->cloudNote().isEmpty())
                    recordNote += (recordNote.isEmpty() ? QString() : QStringLiteral("\n"))
                                  + worker->cloudNote();
            }
        // The progress page is still inside its own end-of-run handler: let it finish first.
        if (QWidget* progress = m_progressPage.data()) {
            m_progressPage = nullptr;
            progress->hide();
            progress->deleteLater();
        }
        delete m_filesPage.data();
        delete m_modePage.data();
        if (m_summaryPage) {
            m_summaryPage->FinishRun(notCancelled == 0);
            m_summaryPage->SetRecordNote(recordNote);
            showPage(m_summaryPage, false);
        }
    }
    emit runFinished(notCancelled);
    // After every traces run, stopped or not, the user is offered to automate it, unless the
    // scheduled traces task exists already: the settings dialog's offer page, once the progress
    // page has finished its own end-of-run handling (a test may stand in for it).
    // A run that found nothing to erase has nothing to automate.
    const bool foundNothing = m_summaryPage && m_summaryPage->foundNothing();
    if (theApp().CurrentMode == EraseMode::Traces && !m_bCloseWhenRunEnds && !foundNothing) {
        const AutomationOffer& offer = automationOffer();
        if (offer.tracesTaskMissing && offer.offer) {
            if (offer.tracesTaskMissing())
                offer.offer();
        } else if (ProcessCompletedPage::isOfferEnabled()) {
            QTimer::singleShot(0, this, [this] {
                if (isVisible() && !isBusy())
                    ProcessCompletedPage::OfferTraceAutomation(this);
            });
        }
    }
    // A close asked for during the run completes now that its worker has ended.
    if (m_bCloseWhenRunEnds) {
        m_bCloseWhenRunEnds = false;
        QDialog::done(QDialog::Rejected);
        return;
    }
}

void CVantrellFileEraserDlg::OnThemeChanged(int)
{
    ApplyTheme();
    LayoutMenuStrip();
    StyleBottomButtons();
    enterMode(theApp().CurrentMode);
}

void CVantrellFileEraserDlg::OnShowNextButton()
{
    HideBottomButtons();
    if (theApp().CurrentMode == EraseMode::Traces)
        m_eraseNow->show();
    else
        m_next->show();
}

void CVantrellFileEraserDlg::OnLanguageChanged()
{
    LoadButtonTexts();
}

void CVantrellFileEraserDlg::OnCloudState(int connected)
{
    m_bCloudConnected = connected != 0;
    const QPixmap pm = connected ? Theme::tinted(QStringLiteral("cloud_on"), QSize(24, 24), Theme::accent())
                                 : Theme::icon(QStringLiteral("cloud_off"), QSize(24, 24));
    m_cloud->setPixmap(pm);
    m_cloud->setToolTip(connected ? QStringLiteral("Connected to Vantrell Cloud")
                                  : QStringLiteral("Connect to Vantrell Cloud"));
}

// ---- accessors -----------------------------------------------------------------------------------

QWidget* CVantrellFileEraserDlg::currentPage() const
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_progressPage, m_filesPage, m_modePage, m_summaryPage})
        if (w && w->isVisible())
            return w;
    return nullptr;
}

QPushButton* CVantrellFileEraserDlg::button(int commandId) const
{
    switch (commandId) {
    case CmdStop: return m_stop;
    case CmdEraseNow: return m_eraseNow;
    case CmdOk: return m_ok;
    case CmdNext: return m_next;
    default: return nullptr;
    }
}

CStaticControl* CVantrellFileEraserDlg::modeItem(int commandId) const
{
    auto it = m_modeItems.find(commandId);
    return it == m_modeItems.end() ? nullptr : it->second;
}

QWidget* CVantrellFileEraserDlg::control(int controlId) const
{
    return findChild<QWidget*>(QStringLiteral("ctl%1").arg(controlId));
}

// ---- keys, closing, moving -------------------------------------------------------------------------

static bool isDialogKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

bool CVantrellFileEraserDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape never act on the main window as a dialog, whichever of its controls has
    // the focus; Return (like Space) presses the button that has the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (w && w->window() == this && key->modifiers() == Qt::NoModifier) {
            if (isModeListKey(w, key->key()))
                return true;
        }
        if (w && w->window() == this && isDialogKey(key->key())) {
            event->accept();
            if (key->key() != Qt::Key_Escape && focusWidget() == w) {
                if (auto* staticControl = qobject_cast<CStaticControl*>(w);
                    staticControl && staticControl->focusPolicy() != Qt::NoFocus)
                    staticControl->activate();
                else if (auto* push = qobject_cast<QPushButton*>(w); push && push->isEnabled())
                    push->click();
                else if (auto* label = qobject_cast<QLabel*>(w);
                         label && (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
                    return false;   // a link takes Return itself
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CVantrellFileEraserDlg::isModeListKey(QWidget* watched, int key)
{
    // Up and Down on the current mode choose the mode above or below it.
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    auto* item = qobject_cast<CStaticControl*>(watched);
    if (!item || focusWidget() != item)
        return false;
    const int count = int(std::size(kModeItems));
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (kModeItems[i].command == item->controlId())
            at = i;
    if (at < 0)
        return false;
    const int to = key == Qt::Key_Home ? 0
                   : key == Qt::Key_End ? count - 1
                   : std::clamp(at + (key == Qt::Key_Down ? 1 : -1), 0, count - 1);
    if (to != at) {
        m_bModeByArrowKey = true;
        runCommand(kModeItems[to].command);
        m_bModeByArrowKey = false;
    }
    // The focus stays in the list, on the mode now shown (a page may have taken it).
    if (CStaticControl* now = modeItem(commandOfMode(theApp().CurrentMode)))
        now->setFocus(Qt::OtherFocusReason);
    return true;
}

QList<QWidget*> CVantrellFileEraserDlg::tabOrder() const
{
    auto takesTab = [this](QWidget* w) {
        if (!w || !w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)
            || w->focusProxy())
            return false;
        // A text is no control: a label is a stop only as a picture button or with a link.
        auto* label = qobject_cast<QLabel*>(w);
        return !label || qobject_cast<CStaticControl*>(w)
               || (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
    };
    QList<QWidget*> order;
    // The mode list, then the page of the mode in its own order, then the bottom buttons, then
    // the menu strip and the window's buttons.
    for (const ModeItem& item : kModeItems)
        if (CStaticControl* c = modeItem(item.command); takesTab(c))
            order << c;
    QWidget* start = m_pane;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (!m_pane->isAncestorOf(w) || !takesTab(w) || order.contains(w))
            continue;
        // Of a group of exclusive choices Tab visits the chosen one (the first when none is);
        // the arrow keys move between them.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->group() && b->group()->exclusive()) {
            QAbstractButton* checked = b->group()->checkedButton();
            if (checked ? checked != b : b->group()->buttons().value(0) != b)
                continue;
        }
        order << w;
    }
    for (QWidget* w : {static_cast<QWidget*>(m_eraseNow), static_cast<QWidget*>(m_stop),
                       static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_next),
                       static_cast<QWidget*>(m_menu), static_cast<QWidget*>(m_settings),
                       static_cast<QWidget*>(m_update), static_cast<QWidget*>(m_cloud),
                       static_cast<QWidget*>(m_about), static_cast<QWidget*>(m_help),
                       static_cast<QWidget*>(m_minimize), static_cast<QWidget*>(m_close)})
        if (takesTab(w))
            order << w;
    return order;
}

bool CVantrellFileEraserDlg::focusNextPrevChild(bool next)
{
    const QList<QWidget*> order = tabOrder();
    if (order.isEmpty())
        return QDialog::focusNextPrevChild(next);
    QWidget* current = focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (current && (order[i] == current || order[i]->isAncestorOf(current)))
            at = i;
    const qsizetype n = order.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CVantrellFileEraserDlg::keyPressEvent(QKeyEvent* event)
{
    if (isDialogKey(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVantrellFileEraserDlg::reject()
{
    // Only the close button ends the window (Escape and the window manager's close do not
    // reach here while a run is active, and never close it by a key).
}

void CVantrellFileEraserDlg::closeEvent(QCloseEvent* event)
{
    // The window never closes under a running worker or search: a run is asked to stop (when
    // the user agrees) and the window goes when its worker has ended.
    if (isBusy()) {
        if (!stopRunForClose()) {
            event->ignore();
            return;
        }
        // The run ended while the user was asked: the window goes now (the dialog's own close
        // handling would only reject, which this window ignores).
        QDialog::done(QDialog::Rejected);
        event->accept();
        return;
    }
    // Idle: the window manager's close (Alt+F4, the task bar) ends the window like the close
    // button (the dialog's own close handling would only call reject, which Escape must not do).
    QDialog::done(QDialog::Rejected);
    event->accept();
}

void CVantrellFileEraserDlg::mousePressEvent(QMouseEvent* event)
{
    // A press on the window itself (title band, left pane, frame), not inside a page.
    if (event->button() == Qt::LeftButton && !m_pane->geometry().contains(event->position().toPoint())) {
        m_bDragging = true;
        m_ptLastDrag = event->globalPosition().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void CVantrellFileEraserDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CVantrellFileEraserDlg::mouseMoveEvent(QMouseEvent* event)
{
    QDialog::mouseMoveEvent(event);
    const QPoint global = event->globalPosition().toPoint();
    // Only movements over the window's own area move it (the window does not grab the mouse).
    if (m_bDragging && rect().contains(mapFromGlobal(global))) {
        move(pos() + (global - m_ptLastDrag));
        m_ptLastDrag = global;
    }
}

int RunMainWindow()
{
    Theme::apply(theApp().m_nTheme == Theme::Dark ? Theme::Dark : Theme::Light);
    CVantrellFileEraserDlg dlg;
    appServices().mainDialog = &dlg;
    if (!GetFolderPicker())
        FolderPicker::install();
    const int result = dlg.exec();
    appServices().mainDialog = nullptr;
    return result;
}
