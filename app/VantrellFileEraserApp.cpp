#include "app/VantrellFileEraserApp.h"

#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Exit status of an unattended start that ran nothing (the codes are listed with the launch
// forms, schedule/ScheduledLaunch.h).
constexpr int kExitStopped = 2;
constexpr int kExitNotStarted = 3;

const char kProfileSection[] = "VTFApp";
const char kRunOnceEntry[] = "VTFRunOnce";

const char kCloudApiPath[] = "/api/VantrellFileIn/";

void printToStderr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

QString runningExecutable()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace

// ---- construction ---------------------------------------------------------------------------------

CVantrellFileEraserApp::CVantrellFileEraserApp()
{
    m_nProcessMode = 2;
    m_nLanguage = 0;

    m_strComputerName = QSysInfo::machineHostName();
    m_strExePath = runningExecutable();

    // What the program would keep next to its executable lives in the user's data folder: the
    // executable's folder is not writable for the user.
    const QString folder = platform::knownfolders::dataHome() + QStringLiteral("/Vantrell/");
    m_strAppFolder = folder;
    m_strExeFolder = folder.chopped(1);

    m_strLogFolder = folder + QStringLiteral("VTLOGFILE");
    m_strReportTopLogoPath = folder + QStringLiteral("Images/left-logo.png");
    m_strReportRightLogoPath = folder + QStringLiteral("Images/right-logo.png");
    m_strDiskpartFolder = folder + QStringLiteral("VTDISKPART/");
}

CVantrellFileEraserApp::~CVantrellFileEraserApp() = default;

void CVantrellFileEraserApp::CompleteConstruction()
{
    platform::knownfolders::programDataFolder();
    InitRegistryDefaults();

    StartupServices& s = startupServices();
    if (s.collectSystemInfo)
        s.collectSystemInfo(*this);
    if (s.enumerateDrives)
        s.enumerateDrives(*this);
    if (s.createUiResources)
        s.createUiResources(*this);
    if (s.enumeratePhysicalDisks)
        s.enumeratePhysicalDisks(*this);
}

// ---- screen ---------------------------------------------------------------------------------------

void CVantrellFileEraserApp::ReadScreenMetrics()
{
    StartupServices& s = startupServices();
    if (s.readScreenMetrics)
        s.readScreenMetrics(*this);
}

int CVantrellFileEraserApp::ScalePercentForDpi(int dpi, int current)
{
    if (dpi < 96)
        return current;
    if (dpi < 120)
        return 100;
    if (dpi < 144)
        return 125;
    if (dpi < 168)
        return 150;
    if (dpi < 192)
        return 175;
    return 200;
}

void CVantrellFileEraserApp::DetectDisplayScale()
{
    StartupServices& s = startupServices();
    const int dpi = s.screenDpi ? s.screenDpi() : -1;
    if (dpi < 0)
        return;
    m_nScalePercent = ScalePercentForDpi(dpi, m_nScalePercent);
}

// ---- cloud endpoint -------------------------------------------------------------------------------

// The cloud's domains are settings ("Cloud Production Domain", "Cloud Test Domain") with these
// defaults. A value that is not a plain host name (letters, digits, '.', '-', an optional
// ":port") is ignored, so a setting can never change the scheme or the path of the API URL.
static QString cloudDomainSetting(const char* valueName, const char* defaultDomain)
{
    namespace reg = platform::registry;
    const auto v = reg::queryValue(reg::Root::CurrentUser, kErasureKey,
                                   QLatin1String(valueName));
    const QString domain = v && v->type == reg::Type::Sz ? v->toString() : QString();
    static const QRegularExpression kHost(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})(:[0-9]{1,5})?$"));
    return kHost.match(domain).hasMatch() ? domain : QLatin1String(defaultDomain);
}

QString CVantrellFileEraserApp::CloudProductionHost()
{
    return cloudDomainSetting("Cloud Production Domain", "cloud.morvane.com");
}

QString CVantrellFileEraserApp::CloudTestHost()
{
    return cloudDomainSetting("Cloud Test Domain", "testcloud.morvane.com");
}

QString CVantrellFileEraserApp::CloudApiUrlForHost(const QString& host)
{
    if (host == CloudProductionHost() || host == CloudTestHost())
        return QStringLiteral("https://") + host + QLatin1String(kCloudApiPath);
    return QString();
}

// ---- start-up -------------------------------------------------------------------------------------

bool CVantrellFileEraserApp::IsUnattendedCommandLine(const QStringList& args)
{
    for (const QString& a : args)
        if (a == QLatin1String("2") || a.startsWith(QLatin1String("$VTFST-")))
            return true;
    return false;
}

void CVantrellFileEraserApp::TellDatabaseSettingsMissing(const QStringList& args, bool screenForBoxes,
                                                         const LanguageTexts& texts)
{
    const QString missing = texts.text(ids::kDatabaseSettingsMissing);
    printToStderr(m_strAppTitle + QStringLiteral(": ") + missing);
    // The file-manager action was chosen by someone at the screen: it says so there too. A
    // scheduled start never waits for an answer.
    bool scheduled = false;
    for (const QString& a : args)
        scheduled = scheduled || a.startsWith(QLatin1String("$VTFST-"));
    if (scheduled || !screenForBoxes)
        return;
    const bool wasNonInteractive = IsMessageBoxNonInteractive();
    SetMessageBoxNonInteractive(false);
    ShowMessage(m_strAppTitle, texts.text(ids::kNothingErasedHeading), missing, MB_ICON_WARNING,
                MB_LAYOUT_OK);
    SetMessageBoxNonInteractive(wasNonInteractive);
}

bool CVantrellFileEraserApp::InitInstance()
{
    StartupServices& s = startupServices();
    m_nExitCode = 0;

    const QStringList args =
        QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
    m_bUnattended = IsUnattendedCommandLine(args);
    // Whether a person can read a box: the windowed platform is up and nothing has made boxes
    // non-interactive yet (an unattended run does so right below).
    const bool screenForBoxes = !IsMessageBoxNonInteractive();
    if (m_bUnattended) {
        SetMessageBoxNonInteractive(true);
        if (s.prepareUnattendedLaunch)
            s.prepareUnattendedLaunch(*this);
    }

    if (s.installStopSignals)
        s.installStopSignals(*this);
    m_strAppTitle = LoadStringDefault(ids::kAppTitle);
    if (s.createUpdater)
        s.createUpdater(*this);
    ReadScreenMetrics();
    LoadSettings();
    // A settings file that could not be read is said at once (in a window, or on stderr for an
    // unattended run), before anything runs on restored settings or on defaults nobody chose.
    const SettingsRecoveryNotice settingsNotice = TakeSettingsRecoveryNotice(LanguageTexts::ofLangId(m_wUiLangId));
    if (!settingsNotice.isEmpty())
        ShowMessage(m_strAppTitle, settingsNotice.detail, settingsNotice.main, MB_ICON_WARNING,
                    MB_LAYOUT_OK);

    const QString apiUrl = CloudApiUrlForHost(m_strCloudHost);
    if (!apiUrl.isEmpty())
        m_strCloudApiUrl = apiUrl;

    DetectDisplayScale();

    // Database and first run.
    const bool firstRun =
        GetProfileInt(QLatin1String(kProfileSection), QLatin1String(kRunOnceEntry), 0) == 0;
    const bool dbComplete = !m_strDbHost.isEmpty() && !m_strDbUser.isEmpty()
                            && !m_strDbPassword.isEmpty() && m_nDbPort != 0;
    if (firstRun || !dbComplete) {
        if (m_bUnattended || !s.runDatabasePage) {
            TellDatabaseSettingsMissing(args, screenForBoxes, LanguageTexts::ofLangId(m_wUiLangId));
            m_nExitCode = kExitNotStarted;
            return false;
        }
        m_nSettingsPage = 9;
        const int result = s.runDatabasePage(*this);
        if (result == 2)
            return false;
        if (result == 1 || result == 103) {
            WriteProfileInt(QLatin1String(kProfileSection), QLatin1String(kRunOnceEntry), 1);
            // The page stored what the user confirmed; take it over for this session too. The
            // main window signs in to the cloud account on its own thread as it opens.
            LoadSettings();
        }
    } else {
        bool opened = false;
        if (s.connectDatabase && s.connectDatabase(*this, m_strDbHost, m_strDbUser, m_strDbPassword, m_nDbPort))
            opened = !s.createDatabase || s.createDatabase(*this, m_strDbName);
        // Runs of this session would go unrecorded without a word: say so now.
        if (!opened && s.databaseUnavailable)
            s.databaseUnavailable(*this);
    }

    // Single instance.
    auto lock = std::make_shared<platform::SingleInstance>();
    bool held = lock->tryAcquire();
    // What an unattended start was asked to erase must not be lost because another copy runs:
    // it waits for that copy to end.
    if (!held && m_bUnattended && s.waitForRunningCopy) {
        const CopyWait waited = s.waitForRunningCopy(*this, [&lock] { return lock->tryAcquire(); },
                                                     lock->holderDescription());
        if (waited != CopyWait::Acquired) {
            // A stop signal ended the wait as it ends a run; the list is kept either way.
            m_nExitCode = waited == CopyWait::Stopped ? kExitStopped : kExitNotStarted;
            return false;
        }
        held = true;
    }
    if (!held) {
        QString text = LanguageTexts::ofLangId(m_wUiLangId).text(ids::kAnotherInstanceRunning);
        if (m_nLanguage == 1)
            text = QStringLiteral("Eine weitere Instanz von Vantrell File Eraser wird ausgef\u00fchrt.");
        if (m_bUnattended || !s.showSystemMessage)
            printToStderr(m_strAppTitle + QStringLiteral(": ") + text);
        else
            s.showSystemMessage(m_strAppTitle, text);
        m_nExitCode = 1;
        return false;
    }
    m_hInstanceMutex = lock;

    m_nUiFontSize = m_nLanguage == 3 ? 10 : 8;
    if (s.buildTreeImageList)
        s.buildTreeImageList(*this);
    // Common controls, the widget toolkit and OLE need no start of their own: QApplication is
    // already running.
    if (s.buildTraceCatalogue)
        s.buildTraceCatalogue(*this);
    LoadIgnoreFileList();
    if (m_bLoggingEnabled != 0 && s.logStartMessage)
        s.logStartMessage(*this);
    if (s.removeStaleFillers)
        s.removeStaleFillers(*this);
    if (!settingsNotice.isEmpty())
        WriteLogEntry(settingsNotice.logText);
    // Only now: a second copy must never touch the runs of the first.
    if (s.recoverRecords)
        s.recoverRecords(*this);

    if (s.runScheduledErasure && !s.runScheduledErasure(*this))
        return false;
    if (s.runExplorerMenuErasure && !s.runExplorerMenuErasure(*this))
        return false;

    if (m_bUnattended) {
        // Nobody is there to use a window: never open one for an unattended start.
        printToStderr(m_strAppTitle + QStringLiteral(": the unattended run could not be started."));
        m_nExitCode = kExitNotStarted;
        return false;
    }
    if (s.runMainWindow)
        s.runMainWindow(*this);
    return false;
}

void CVantrellFileEraserApp::ReleaseResources()
{
    StartupServices& s = startupServices();
    if (s.shutdown)
        s.shutdown(*this);
}

CVantrellFileEraserApp& theApp()
{
    static CVantrellFileEraserApp app;
    return app;
}

// ---- the log (app/ProgramLog.h) -----------------------------------------------------------------

void CVantrellFileEraserApp::LogStartMessage()
{
    const QString text = LoadStringDefault(ids::kProgramStart);
    OpenLogFile();
    WriteLogEntry(text);
}

void CVantrellFileEraserApp::OpenLogFile()
{
    const QString folder = ProgramLog::folderPath(*this, *this);
    // A drive-root setting names the root of a volume: that is the folder that must exist.
    const QString configured = !folder.isEmpty() && folder != m_strLogFolder
                                   ? QFileInfo(folder).absolutePath() : m_strLogFolder;
    if (!QFileInfo(configured).isDir())
        WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFSaveLogMsg"), 1);
    // The failure and the note of lost entries speak the interface language of their moment.
    m_logFile.setFailureHandler([this](const QString& path, const QString& reason) {
        ProgramLog::warnNotWritten(m_strAppTitle, path, reason, LanguageTexts::ofLangId(m_wUiLangId));
    });
    m_logFile.setDroppedNote([this](int count) {
        return ProgramLog::droppedNote(count, *this, LanguageTexts::ofLangId(m_wUiLangId));
    });
    if (folder.isEmpty()) {
        // A drive-root setting whose volume is not there.
        ProgramLog::warnNotWritten(m_strAppTitle, m_strLogFolder, QString::fromLocal8Bit(std::strerror(ENOENT)),
                                   LanguageTexts::ofLangId(m_wUiLangId));
        return;
    }
    m_logFile.openIn(folder, m_strAppFolder);
}

void CVantrellFileEraserApp::WriteLogEntry(QString text)
{
    m_logFile.write(text, *this, LanguageTexts::ofLangId(m_wUiLangId));
}

std::function<void(const QString&)> CVantrellFileEraserApp::RunLogSink()
{
    return m_logFile.runSink(*this, LanguageTexts::ofLangId(m_wUiLangId));
}

std::function<void(bool)> CVantrellFileEraserApp::RunLogFlush()
{
    return m_logFile.runFlush();
}
