#pragma once
// The process' trace catalogue: built once at start-up on a thread of its own, so that the main
// window does not wait for it, and waited for by whoever needs it first (the scheduled traces run,
// the traces pages).

#include "traces/TraceCatalogueBuilder.h"

#include <future>
#include <memory>

class CVantrellFileEraserApp;
struct StartupServices;

// Registers the start-up step that starts the build.
void InstallTraceStartupServices(StartupServices& services);

// Starts building the catalogue of this desktop for the application's language and data folder
// (once; later calls do nothing).
void StartTraceCatalogueBuild(CVantrellFileEraserApp& app);
// Starts building a given catalogue (tests).
void StartTraceCatalogueBuild(std::shared_ptr<TraceCatalogue> catalogue);
// The built catalogue; waits for the build. Null when no build was started.
std::shared_ptr<TraceCatalogue> WaitForTraceCatalogue();
// The build's result to come, without waiting for it; not valid when no build was started.
std::shared_future<std::shared_ptr<TraceCatalogue>> TraceCatalogueBuild();
// Waits for a build that was started to end; the program calls it before it exits, so that no
// build thread runs while exit destroys what it reads.
void FinishTraceCatalogueBuild();
// Milliseconds the last build took (-1 while it runs or before it started).
qint64 TraceCatalogueBuildMilliseconds();

// The scheduled traces run: reloads the saved selection and queues its checked traces; the number
// of traces queued (0 when there is no catalogue or nothing is checked). -1 when the saved
// selection is refused (a link, another owner's file, unreadable): *refusal then says why, in the
// user's language, and nothing is queued.
int QueueSavedTraceSelection(CVantrellFileEraserApp& app, QString* refusal = nullptr);
