#include "traces/TraceCatalogueService.h"

#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "traces/TraceRun.h"
#include "traces/TraceSettingFile.h"

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

namespace {

struct State
{
    std::mutex mutex;
    std::shared_future<std::shared_ptr<TraceCatalogue>> build;
    std::atomic<qint64> milliseconds{-1};
};

State& state()
{
    static State s;
    return s;
}

} // namespace

void InstallTraceStartupServices(StartupServices& services)
{
    services.buildTraceCatalogue = [](CVantrellFileEraserApp& app) { StartTraceCatalogueBuild(app); };
}

namespace {

// Starts make() and the build on a thread of their own, once per process.
void startBuild(std::function<std::shared_ptr<TraceCatalogue>()> make)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.build.valid())
        return;
    s.milliseconds = -1;
    s.build = std::async(std::launch::async, [make = std::move(make)]() {
                  QElapsedTimer timer;
                  timer.start();
                  std::shared_ptr<TraceCatalogue> catalogue = make();
                  catalogue->BuildTraceCatalogue();
                  state().milliseconds = timer.elapsed();
                  return catalogue;
              }).share();
}

} // namespace

void StartTraceCatalogueBuild(CVantrellFileEraserApp& app)
{
    // Everything the build reads of the application is copied here; the thread shares nothing
    // with it. Even reading the user database for the profiles happens on the build's thread.
    TraceCatalogueOptions options;
    options.language = app.m_nLanguage;
    options.settingPath = app.m_strAppFolder.isEmpty() ? QString() : app.m_strAppFolder + QStringLiteral("Setting");
    options.linuxDesktop = true;
    startBuild([options]() {
        std::shared_ptr<const platform::InstallationView> view = platform::linuxDesktop();
        return std::make_shared<TraceCatalogue>(std::move(view), options);
    });
}

void StartTraceCatalogueBuild(std::shared_ptr<TraceCatalogue> catalogue)
{
    startBuild([catalogue]() { return catalogue; });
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
    return build.valid() ? build.get() : nullptr;
}

void FinishTraceCatalogueBuild()
{
    std::shared_future<std::shared_ptr<TraceCatalogue>> build;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        build = s.build;
    }
    // The build reads tables that exit destroys: it must be over before the program ends.
    if (build.valid())
        build.wait();
}

qint64 TraceCatalogueBuildMilliseconds()
{
    return state().milliseconds.load();
}

int QueueSavedTraceSelection(CVantrellFileEraserApp& app, QString* refusal)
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
        if (status == tracesetting::ReadStatus::Refused || status == tracesetting::ReadStatus::Error) {
            if (refusal)
                *refusal = LoadStringCurrent(ids::kTraceSelectionRefused).arg(path, reason);
            return -1;
        }
    }
    return QueueCheckedTraces(app, selection, catalogue->view(), catalogue->options().linuxDesktop);
}
