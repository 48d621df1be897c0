/*
 * Fills a ScheduledLaunch::Context from an application object. Its callbacks capture app by
 * reference, so app has to outlive the context.
 */
#include "support/LaunchContext.h"

#include "app/EraseJobTarget.h"
#include "app/VantrellFileEraserApp.h"

namespace testsupport {

ScheduledLaunch::Context launchContextOf(CVantrellFileEraserApp& app)
{
    return ScheduledLaunch::Context{
        .jobs = [&app] { return app.JobTarget(); },
        .eraseSource = app.m_nEraseSource,
        .mode = app.CurrentMode,
        .unattended = app.m_bUnattended,
        .exitCode = app.m_nExitCode,
        .settings = app,
        .facts = app,
        .log = [&app](const QString& text) { app.WriteLogEntry(text); },
        .runLog = [&app] { return app.RunLogSink(); },
        .reloadSettings = [&app] { app.LoadSettings(); },
        .startLog = [&app] {
            // With the log already open, this callback writes no second start message.
            if (!app.m_logFile.isOpen())
                app.LogStartMessage();
        },
    };
}

} // namespace testsupport
