#pragma once
// The process' trace catalogue: built once at start-up on a thread of its own, so that the main
// window does not wait for it, and waited for by whoever needs it first (the scheduled traces run,
// the traces pages).

#include "app/StringTable.h"
#include "traces/TraceCatalogueBuilder.h"

#include <QStringList>
#include <future>
#include <memory>
#include <optional>

struct AppSettings;
struct EraseJobTarget;
struct SystemFacts;

// Starts building the catalogue of the installation the settings choose (this desktop, or the
// Windows installation in m_strTraceInstallation) for the settings' language and the program's
// data folder (once; later calls do nothing while that choice stays).
void StartTraceCatalogueBuild(const AppSettings& settings, const SystemFacts& facts);
// Starts building the catalogue of this desktop (windowsRoot empty) or of the Windows
// installation mounted at windowsRoot, unless the current build is already of it. A build of
// another installation that may still run is waited for at exit (FinishTraceCatalogueBuild).
// The installation is opened read-only: the catalogue never writes it.
void StartTraceCatalogueBuild(const AppSettings& settings, const SystemFacts& facts,
                              const QString& windowsRoot);
// Starts building a given catalogue (tests).
void StartTraceCatalogueBuild(std::shared_ptr<TraceCatalogue> catalogue);
// The built catalogue; waits for the build. Null when no build was started, or when the Windows
// installation could not be opened (TraceCatalogueBuildError says why).
std::shared_ptr<TraceCatalogue> WaitForTraceCatalogue();
// The build's result to come, without waiting for it; not valid when no build was started.
std::shared_future<std::shared_ptr<TraceCatalogue>> TraceCatalogueBuild();
// Why the last build gave no catalogue (English, technical); empty when it gave one.
QString TraceCatalogueBuildError();
// Waits for every build that was started to end; the program calls it before it exits, so that
// no build thread runs while exit destroys what it reads.
void FinishTraceCatalogueBuild();

// The scheduled traces start's choice of what to scan, from the command line: "--scan-desktop"
// (this desktop) or "--scan-windows FOLDER" / "--scan-windows=FOLDER" (the Windows installation
// mounted there). Nothing when neither is given: the settings choose. *malformed is set when the
// option is given without a folder (the start must then run nothing).
inline constexpr const char* kScanDesktopOption = "--scan-desktop";
inline constexpr const char* kScanWindowsOption = "--scan-windows";
std::optional<QString> TraceInstallationOption(const QStringList& args, bool* malformed = nullptr);

// The Windows installation a run of catalogue erases registry traces in: the same installation
// opened anew for the run (its hives are written only while the run erases), null for this
// desktop or when it cannot be opened.
std::shared_ptr<platform::InstallationView> OpenRegistryTarget(const TraceCatalogue& catalogue);
// Milliseconds the last build took (-1 while it runs or before it started).
qint64 TraceCatalogueBuildMilliseconds();

// The scheduled traces run: reloads the saved selection and queues its checked traces into jobs;
// the number of traces queued (0 when there is no catalogue or nothing is checked). -1 when the saved
// selection is refused (a link, another owner's file, unreadable): *refusal then says why, in the
// language of texts, and nothing is queued.
int QueueSavedTraceSelection(const EraseJobTarget& jobs, const LanguageTexts& texts,
                             QString* refusal = nullptr);
