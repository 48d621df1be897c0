#pragma once
// The scheduled launch's context as the windows make it from the application object
// (CScheduleWipingWizard::LaunchContext), for tests below the windows that start lists and tasks.

#include "schedule/ScheduledLaunch.h"

class CVantrellFileEraserApp;

namespace testsupport {

ScheduledLaunch::Context launchContextOf(CVantrellFileEraserApp& app);

} // namespace testsupport
