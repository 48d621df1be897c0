/*
 * Makes trace runs without the page: a view of a desktop feeds a catalogue, the chosen leaves
 * become erase jobs in the application, and the jobs are either handed to the caller or run
 * through the erasure worker. Both ways use the application object that theApp() returns, so it
 * has to be reset before anything is queued, and its job list is emptied once the jobs have been
 * taken or run.
 */
#include "support/TraceJobs.h"

#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/RunRecorder.h"
#include "support/AppRunSettings.h"
#include "support/ControlledRun.h"
#include "traces/TraceRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <map>

namespace testsupport {

std::shared_ptr<const platform::InstallationView> scratchLinuxDesktop(const QString& scratch, const QString& homeBase,
                                                                      const QString& home, uint32_t uid)
{
    const QString passwd = scratch + QStringLiteral("/passwd");
    // mkpath also makes scratch itself when it is missing, which the passwd file opened next
    // needs.
    if (!QDir().mkpath(scratch + QStringLiteral("/machine")))
        return nullptr;
    QFile f(passwd);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    f.write(QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(uid).arg(home).toUtf8());
    // Closing writes the buffered line out before linuxDesktop is given the path.
    f.close();
    platform::LinuxDesktopOptions options;
    options.passwdFile = passwd;
    options.uid = uid;
    options.homeBases = {homeBase};
    options.machineRoot = scratch + QStringLiteral("/machine");
    return platform::linuxDesktop(options);
}

CVantrellFileEraserApp& appReadyForTraceRun()
{
    CVantrellFileEraserApp& app = theApp();
    app.FreeEraseItemList();
    app.m_ignoreList.clear();
    app.m_nEraseSource = EraseSourceTraces;
    app.CurrentMode = EraseMode::Traces;
    return app;
}

void runQueuedTraceJobs(CVantrellFileEraserApp& app, TraceRunLog& log)
{
    QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFrom(app.EraseList());
    ErasureWorker::Settings settings = testsupport::appRunSettings(app);
    settings.nMode = EraseMode::Traces;
    NullRunRecorder recorder;
    ControlledRun run;
    run.setWorkerSetup([&log](ErasureWorker& worker) {
        // log is the context object, so a line is handled in log's thread and not in the worker's.
        // A path reported twice keeps its last status and reason.
        QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &log,
                         [&log](ResultRecordPtr r) { log.lines[r->strPath] = {r->strStatus, r->strReason}; },
                         Qt::QueuedConnection);
    });
    run.start(jobs, settings, recorder);
    // Lines still waiting in the event queue reach log here, before the caller reads it.
    QCoreApplication::processEvents();
    app.EraseList().clear();
}

QueuedTraces queueCheckedLeaves(const std::shared_ptr<const platform::InstallationView>& view,
                                const TraceCatalogueOptions& options, const LeafChoice& choose,
                                std::shared_ptr<platform::InstallationView> registryTarget)
{
    QueuedTraces out;
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();
    std::map<int, int> parentOf;
    for (const TraceItem& t : catalogue.lists.TraceCatalogueList)
        parentOf[t.id] = t.parentId;
    TraceItemList selection = catalogue.lists.TraceCatalogueList;
    for (TraceItem& t : selection) {
        QList<int> ancestors;
        // Climbs from the leaf's parent until id 0, an id that is not in the catalogue, or 16
        // entries, which also ends a loop of parents. For a Chrome cookie leaf 3121 the list
        // starts 3120 (profile), 3100 (user), 3000 (browser).
        for (int id = t.parentId; id != 0 && ancestors.size() < 16; id = parentOf.count(id) ? parentOf[id] : 0)
            ancestors.append(id);
        // The order of the tests matters to callers: choose is asked only about found leaves that
        // have paths.
        const bool take = t.paths && t.found == 1 && choose(t, ancestors);
        t.checkState = take ? TraceChecked : TraceUnchecked;
        out.checkedLeaves += take ? 1 : 0;
    }

    CVantrellFileEraserApp& app = appReadyForTraceRun();
    QueueCheckedTraces(app.JobTarget(), selection, *view, options.linuxDesktop, std::move(registryTarget));
    out.jobs = ErasureWorker::JobsFrom(app.EraseList());
    out.settings = testsupport::appRunSettings(app);
    out.settings.nMode = EraseMode::Traces;
    app.EraseList().clear();
    return out;
}

} // namespace testsupport
