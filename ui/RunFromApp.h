#pragma once
// A run started from the windows takes its settings here: the user's settings and the facts
// about this system (ErasureWorker::SettingsFrom), and what the application object holds of the
// list about to be erased (the page it came from, its source and launch kind, the ignore list,
// the item pattern, the Windows installation its registry jobs name). Its log goes to the
// program's log, and what the next run starts from (cloud session, next local process ID, a
// pending disk caption) goes back into the object once the run has ended.

#include "engine/ErasureWorker.h"

class CVantrellFileEraserApp;

// UI thread, when the run starts: the run keeps this copy whatever the settings become.
ErasureWorker::Settings RunSettingsFromApp(CVantrellFileEraserApp& app);
