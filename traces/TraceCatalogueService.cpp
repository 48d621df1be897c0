/*
 * Runs the build of a trace catalogue on a background thread, at most one current build per
 * process, and queues the saved selection against its result. Both ways of starting go through
 * startBuild, which keeps a shared future in the one State object. Waiters copy futures out under
 * the mutex and block only after releasing it, because a build thread takes the same mutex before
 * it ends. Changing the installation retires the earlier future, which FinishTraceCatalogueBuild
 * later waits for along with the current one.
 */
#include "traces/TraceCatalogueService.h"

#include "app/AppSettings.h"
#include "app/SystemFacts.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "traces/TraceRun.h"
#include "traces/TraceSettingFile.h"

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace {

struct State
{
    // Guards build, windowsRoot, retired and error; milliseconds is atomic and is read and written
    // without it.
    std::mutex mutex;
    std::shared_future<std::shared_ptr<TraceCatalogue>> build;
    QString windowsRoot;     // what build scans (empty: this desktop)
    // Builds of an installation the user has since left; waited for at exit.
    std::vector<std::shared_future<std::shared_ptr<TraceCatalogue>>> retired;
    QString error;           // why build gave no catalogue
    std::atomic<qint64> milliseconds{-1};
};

State& state()
{
    static State s;
    return s;
}

} // namespace

namespace {

// Starts make() and the build on a thread of their own, unless a build of windowsRoot was
// started already (replace false: unless any build was started).
void startBuild(std::function<std::shared_ptr<TraceCatalogue>(QString* error)> make, const QString& windowsRoot,
                bool replace)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.build.valid()) {
        // A finished build counts as well, even one that gave null, so the same root is not tried
        // twice in a row.
        if (!replace || s.windowsRoot == windowsRoot)
            return;
        // The last future of a std::async task blocks when it is dropped. Overwriting build
        // without this copy could wait here, holding the mutex the old thread needs to finish.
        s.retired.push_back(s.build);
    }
    s.milliseconds = -1;
    s.windowsRoot = windowsRoot;
    s.error.clear();
    s.build = std::async(std::launch::async, [make = std::move(make), windowsRoot]() {
                  QElapsedTimer timer;
                  // The time covers make(), which opens the installation, as well as the build
                  // itself.
                  timer.start();
                  QString error;
                  std::shared_ptr<TraceCatalogue> catalogue = make(&error);
                  if (catalogue)
                      catalogue->BuildTraceCatalogue();
                  State& st = state();
                  {
                      std::lock_guard<std::mutex> lock(st.mutex);
                      // A build left behind must not report its failure as that of the current
                      // root: if /mnt/a fails after the switch to /mnt/b, its error is dropped.
                      if (!catalogue && st.windowsRoot == windowsRoot)
                          st.error = error;
                  }
                  st.milliseconds = timer.elapsed();
                  return catalogue;
              }).share();
}

} // namespace

void StartTraceCatalogueBuild(const AppSettings& settings, const SystemFacts& facts)
{
    StartTraceCatalogueBuild(settings, facts, settings.m_strTraceInstallation);
}

void StartTraceCatalogueBuild(const AppSettings& settings, const SystemFacts& facts, const QString& windowsRoot)
{
    // Everything the build reads of the settings is copied here; the thread shares nothing
    // with them. Even reading the user database for the profiles happens on the build's thread.
    TraceCatalogueOptions options;
    options.language = settings.m_nLanguage;
    // No separator is inserted: "/data/" gives "/data/Setting". An empty path makes
    // QueueSavedTraceSelection skip loading.
    options.settingPath = facts.m_strAppFolder.isEmpty() ? QString() : facts.m_strAppFolder + QStringLiteral("Setting");
    options.linuxDesktop = windowsRoot.isEmpty();
    options.windowsRoot = windowsRoot;
    startBuild(
        [options](QString* error) -> std::shared_ptr<TraceCatalogue> {
            std::shared_ptr<const platform::InstallationView> view =
                options.linuxDesktop ? platform::linuxDesktop() : platform::windowsInstallation(options.windowsRoot, error);
            if (!view)
                return nullptr;
            return std::make_shared<TraceCatalogue>(std::move(view), options);
        },
        windowsRoot, true);
}

void StartTraceCatalogueBuild(std::shared_ptr<TraceCatalogue> catalogue)
{
    // Recorded so that a later start for the same installation keeps this build.
    const QString root = catalogue->options().linuxDesktop ? QString() : catalogue->options().windowsRoot;
    startBuild([catalogue](QString*) { return catalogue; }, root, false);
}

std::shared_future<std::shared_ptr<TraceCatalogue>> TraceCatalogueBuild()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.build;
}

std::shared_ptr<TraceCatalogue> WaitForTraceCatalogue()
{
    const std::shared_future<std::shared_ptr<TraceCatalogue>> build = TraceCatalogueBuild();
    // get() must not be called on an invalid future, the state before any start.
    return build.valid() ? build.get() : nullptr;
}

QString TraceCatalogueBuildError()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Written before the future becomes ready, so it is settled once WaitForTraceCatalogue
    // returns.
    return s.error;
}

void FinishTraceCatalogueBuild()
{
    std::vector<std::shared_future<std::shared_ptr<TraceCatalogue>>> builds;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        builds = s.retired;
        // May be invalid when nothing was started; the loop below skips it.
        builds.push_back(s.build);
    }
    // The builds read tables that exit destroys: they must be over before the program ends.
    for (const auto& build : builds)
        if (build.valid())
            build.wait();
}

qint64 TraceCatalogueBuildMilliseconds()
{
    return state().milliseconds.load();
}

int QueueSavedTraceSelection(const EraseJobTarget& jobs, const LanguageTexts& texts, QString* refusal)
{
    const std::shared_ptr<TraceCatalogue> catalogue = WaitForTraceCatalogue();
    if (!catalogue)
        return 0;
    // The selection as saved now, not as it was when the catalogue was built.
    TraceItemList selection;
    const QString& path = catalogue->options().settingPath;
    if (!path.isEmpty()) {
        QString reason;
        const tracesetting::ReadStatus status =
            LoadTraceSettings(path, catalogue->lists.TraceCatalogueList, selection, &reason);
        // Any other status goes on with whatever selection holds.
        if (status == tracesetting::ReadStatus::Refused || status == tracesetting::ReadStatus::Error) {
            if (refusal)
                *refusal = texts.text(ids::kTraceSelectionRefused).arg(path, reason);
            return -1;
        }
    }
    // A null registry target leaves out the registry paths; file paths are still queued.
    return QueueCheckedTraces(jobs, selection, catalogue->view(), catalogue->options().linuxDesktop,
                              OpenRegistryTarget(*catalogue));
}

std::optional<QString> TraceInstallationOption(const QStringList& args, bool* malformed)
{
    if (malformed)
        *malformed = false;
    // Three outcomes: nullopt for no option, an empty string for this desktop, otherwise the
    // folder. The last option given wins.
    std::optional<QString> chosen;
    const QString windows = QLatin1String(kScanWindowsOption);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String(kScanDesktopOption)) {
            chosen = QString();
        } else if (a == windows || a.startsWith(windows + QLatin1Char('='))) {
            // The separate form consumes the next argument through ++i; the joined form skips the
            // 14 characters of the option and the equals sign.
            const QString folder = a == windows ? (i + 1 < args.size() ? args[++i] : QString()) : a.mid(windows.size() + 1);
            // "--scan-windows --scan-desktop" ends here, since an option is not taken as a folder;
            // any earlier choice is dropped too.
            if (folder.isEmpty() || folder.startsWith(QLatin1String("--"))) {
                if (malformed)
                    *malformed = true;
                return std::nullopt;
            }
            chosen = folder;
        }
    }
    return chosen;
}

std::shared_ptr<platform::InstallationView> OpenRegistryTarget(const TraceCatalogue& catalogue)
{
    if (catalogue.options().linuxDesktop || catalogue.options().windowsRoot.isEmpty())
        return nullptr;
    return platform::windowsInstallation(catalogue.options().windowsRoot);
}
