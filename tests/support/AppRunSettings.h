#pragma once
// The settings of a run as the windows take them from the application object when they start it
// (ui/RunFromApp), for tests below the windows that run the application's list as Erase Now does.

#include "engine/ErasureWorker.h"

class CVantrellFileEraserApp;

namespace testsupport {

ErasureWorker::Settings appRunSettings(CVantrellFileEraserApp& app);

} // namespace testsupport
