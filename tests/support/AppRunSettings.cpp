/*
 * Builds the settings of an erasure run from the application object: SettingsFrom gives the base,
 * the current mode, source, patterns and log sinks are laid over it, and a callback carries the
 * outcome back.
 */
#include "support/AppRunSettings.h"

#include "app/VantrellFileEraserApp.h"
#include "engine/ProtectedPaths.h"

namespace testsupport {

ErasureWorker::Settings appRunSettings(CVantrellFileEraserApp& app)
{
    ErasureWorker::Settings s = ErasureWorker::SettingsFrom(app, app);
    s.nMode = app.CurrentMode;
    s.nProcessMode = app.m_nProcessMode;
    s.nEraseSource = JudgedSource(app.m_nEraseSource, app.CurrentMode);
    s.bCloudSession = app.m_bCloudSession;
    s.ignoreList = app.m_ignoreList;
    s.registryInstallation = app.m_traceRegistryTarget;
    s.strItemPattern = app.m_szItemPattern;
    s.log = app.RunLogSink();
    s.logFlush = app.RunLogFlush();
    CVantrellFileEraserApp* target = &app;
    // Holds a plain pointer, so the application object must outlive these settings and their
    // copies.
    s.keepOutcome = [target](const ErasureWorker::RunOutcome& outcome) {
        target->m_bCloudSession = outcome.cloudSession;
        target->m_nCloudDummyId = outcome.nextCloudDummyId;
        if (outcome.diskCaptionPending)
            target->m_bDiskCaptionPending.store(1);
    };
    return s;
}

} // namespace testsupport
