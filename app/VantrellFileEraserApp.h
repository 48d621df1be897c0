#pragma once
// The one application object: it owns the settings, system facts and drive inventory (plain values
// that code below the windows is handed), the shared state of a run and the lists the subsystems
// work on. The windows reach it through theApp(); the ui/ layer attaches them (see ui/main.cpp).
// What belongs to a layer above app/ (the record store, the updater, the windows' fonts and the
// main window) the windows hold themselves (ui/AppServices.h).

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/AppSettings.h"   // AppSettings
#include "app/DriveInventory.h" // DriveInventory
#include "app/EraseMode.h"     // EraseMode
#include "app/ProgramLog.h"    // ProgramLog
#include "app/ShellHelpers.h"  // IconImageEntry
#include "app/StringTable.h"   // LanguageTexts
#include "app/SystemFacts.h"   // SystemFacts
#include "app/RegistryFunction.h" // CRegistryFunction

class EraseJobList;       // app/EraseJobList.h
struct EraseJobTarget;    // app/EraseJobTarget.h
enum EraseItemKind : int32_t; // app/EraseItemNode.h
namespace platform { class InstallationView; }

// What the program says when a settings file could not be read at start-up: a short text for
// the window (detail and main text of the message box) and a full one for the log. Empty when
// every settings file was read whole.
struct SettingsRecoveryNotice
{
    QString detail;
    QString main;
    QString logText;
    bool isEmpty() const { return main.isEmpty(); }
};

// The settings (AppSettings), the facts about this system (SystemFacts) and the drive inventory
// (DriveInventory) are plain values the object owns; code below the windows is handed them.
class CVantrellFileEraserApp : public CRegistryFunction, public AppSettings, public SystemFacts,
                               public DriveInventory
{
public:
    CVantrellFileEraserApp();
    ~CVantrellFileEraserApp();
    CVantrellFileEraserApp(const CVantrellFileEraserApp&) = delete;
    CVantrellFileEraserApp& operator=(const CVantrellFileEraserApp&) = delete;

    // ---- start-up and shutdown (app/VantrellFileEraserApp.cpp) ------------------------------------
    // The construction steps that reach outside the object: the first-run registry defaults,
    // then the system information, drives, shared brushes and fonts and the disk inventory of the
    // registered start-up services. The constructor itself only sets values, so that tests and
    // tools can use the object without touching the user's settings.
    void CompleteConstruction();
    // Start-up: settings, first-run database page, single instance, catalogue, ignore list, log,
    // launch modes, main window. Always false: the program ends when it returns; m_nExitCode is
    // the process's exit status.
    bool InitInstance();
    // Frees what the subsystems hung on the object; called once after InitInstance.
    void ReleaseResources();
    void ReadScreenMetrics();
    void DetectDisplayScale();
    // m_nScalePercent for a screen of dpi dots per inch; current when dpi is below 96.
    static int ScalePercentForDpi(int dpi, int current);
    // The cloud API base URL of a host name: the production or the test endpoint; empty for any
    // other text (whole text, case-sensitive).
    static QString CloudApiUrlForHost(const QString& host);
    static QString CloudProductionHost();
    static QString CloudTestHost();
    // True for the command line of an unattended run: "2" or "$VTFST-<task>".
    static bool IsUnattendedCommandLine(const QStringList& args);
    // An unattended start without database settings: says so on stderr, and for the file-manager
    // action (not a scheduled start) also in a box when a person can read one, in the interface
    // language (texts).
    void TellDatabaseSettingsMissing(const QStringList& args, bool screenForBoxes, const LanguageTexts& texts);

    // ---- settings (app/Settings.cpp) ---------------------------------------------------------
    // The settings themselves are described once, in app/SettingsModel.h.
    // Creates the settings keys with their first-run defaults when they do not exist.
    void InitRegistryDefaults();
    // Reads every setting from the registry into the members.
    void LoadSettings();
    // Writes every setting from the members with one write of the hive (passwords protected);
    // false when it could not be written or a password could not be protected (that password is
    // then removed, never stored in the clear).
    bool SaveSettings();
    // Which settings were restored from a last good copy or lost with a settings file that could
    // not be read since the last call, with the algorithm and verification that erasures now
    // use, in the language of texts. Call after LoadSettings.
    SettingsRecoveryNotice TakeSettingsRecoveryNotice(const LanguageTexts& texts);
    // Stores a password value ("DataBase Password", "Cloud Password") protected for the user;
    // false when it could not be protected or written (nothing is then stored in the clear).
    bool StoreProtectedPassword(const QString& valueName, const QString& password);
    // Writes the five database settings of the first-run page.
    bool WriteDatabaseSettings(const QString& name, const QString& host, int port,
                               const QString& user, const QString& password);
    // Writes the cloud account of the cloud page in one batch: "Cloud URL" (unless host is null),
    // "Cloud UserID" and "Cloud Password" (protected; an empty password is stored empty).
    bool WriteCloudSettings(const QString* host, const QString& userId, const QString& password);
    // The application profile ($XDG_CONFIG_HOME/Morvane/vantrell.ini).
    static QString ProfileFile();
    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    bool WriteProfileInt(const QString& section, const QString& entry, int value);

    // ---- screen, interface language, ignore list ----------------------------------------------
    int m_nSettingsPage = 0;
    int m_nUiFontSize = 8;
    int m_nScalePercent = 0;
    uint16_t m_wUiLangId = 0;
    qint64 m_llFullScreenWidth = 0;
    qint64 m_llFullScreenHeight = 0;
    QStringList m_ignoreList;

    // ---- start-up state (app/VantrellFileEraserApp.cpp) -------------------------------------------
    std::shared_ptr<void> m_hInstanceMutex;   // the single-instance lock, held until exit
    bool m_bUnattended = false;   // started by a scheduled task: no modal box waits on anybody
    int m_nExitCode = 0;

    // ---- cloud --------------------------------------------------------------------------------
    bool m_bCloudSession = false;

    // ---- digital signature of the last run (records/DatabaseRunRecorder) -------------------------
    // Written only by the finishing run's worker.
    QString CurrentDigitalSignature;
    QString CurrentDigitalSignatureBase64;

    // ---- state of a run -------------------------------------------------------------------------
    EraseMode CurrentMode = EraseMode::Traces;
    int m_nEraseSource = 6;
    int m_nProcessMode = 2;
    std::atomic<int> SearchRunning{0};
    // The file search of the files page: what the search page asked for (emptied when a search
    // ends), and whether a walk passed over a protected folder since that was last reported.
    QString m_strSearchFolder;
    QString m_strSearchPattern;
    bool m_bProtectedFolderMet = false;

    // ---- erase job list (app/EraseJobList.cpp) --------------------------------------------------
    // The list itself; created on first use by EraseList(), filled on the UI thread. File, folder
    // and trace jobs are added by the free functions of engine/EraseJobExpansion.h.
    std::shared_ptr<EraseJobList> m_pEraseList;
    // Pattern of the item being expanded ("*.*" unless its path names one between '<' and '>').
    QString m_szItemPattern;
    // The Windows installation whose hives the registry jobs of the list name (set by the trace
    // producer of a Windows installation); null: the list holds no such jobs.
    std::shared_ptr<platform::InstallationView> m_traceRegistryTarget;
    EraseJobList& EraseList();
    // The erase list as the job producers take it: with its item pattern and registry target,
    // and the source and mode of now.
    EraseJobTarget JobTarget();
    // Appends one disk job (empty path, byDisk = disk byte).
    void AddDiskEraseItem(const QString& caption, int32_t ref, int64_t size, EraseItemKind kind,
                          uint8_t diskByte);
    void FreeEraseItemList();

    // ---- log, system information, drives, help links, tree icons ------------------------------
    // (app/VantrellFileEraserApp.cpp, SystemInfo.cpp, Drives.cpp, HelpLinks.cpp, ShellHelpers.cpp)
    ProgramLog m_logFile;              // closed until OpenLogFile succeeds, then open until exit
    std::unique_ptr<IconImageEntry> m_pIconImageList; // icon id -> image index of the trace trees
    // The log's operations with this object's settings and interface language (m_wUiLangId):
    // Opens the log and writes the start entry (ids::kProgramStart).
    void LogStartMessage();
    // Opens the log in ProgramLog::folderPath; a failure is told to the user once.
    void OpenLogFile();
    // ProgramLog::write: one entry when the log is open and m_bLoggingEnabled is 1; safe from any
    // thread.
    void WriteLogEntry(QString text);
    // ProgramLog::runSink and runFlush, for an erasure run: the settings the entries depend on are
    // taken now, on the UI thread, so that the run's thread writes to the log without reading
    // the application object.
    std::function<void(const QString&)> RunLogSink();
    std::function<void(bool)> RunLogFlush();
    void CollectSystemInfo();
    void GetMacAddress();
    void EnumerateDrives();
    void OpenHelpFile();
    void OpenSupportPage();
    bool RecordIconImage(int iconId, int imageIndex);
    int ImageIndexOfIcon(int iconId) const;   // -1 when the icon id was never recorded

    // ---- ignore list and text scrambler (app/IgnoreList.cpp, app/TextScrambler.cpp) -------------
    // Reloads m_ignoreList from m_strAppFolder + "IgnoreFileList"; a missing file leaves the list
    // as it is, an unreadable one empties it.
    void LoadIgnoreFileList();
    // The scrambled form of text with m_byScrambleKey (twice as long, cannot be undone).
    QString ScrambleText(const QString& text) const;

    // ---- main window and its pages (ui/) --------------------------------------------------------
    QStringList m_selectedPaths;                     // one entry per row of the files-and-folders page
    QString m_strDiskCaption;                        // caption of the disk chosen on the disk page
    std::atomic<int> m_bDiskCaptionPending{0};       // set by a disk run, cleared by the summary page

    // ---- disks, volumes and free space (engine/DiskInventory.cpp) -------------------------------
    // Drive letters of the volumes the volume page handed over, for WriteFormatScripts.
    QStringList m_formatDriveLetters;
};

// The global application object.
CVantrellFileEraserApp& theApp();
