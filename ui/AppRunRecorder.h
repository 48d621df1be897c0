#pragma once
// The links of the program's run recorder to the application object: before every run it takes
// the record store, the cloud account as the settings are then and the interface language, and
// a signed run's signature is left with the application for the summary page.

#include "records/DatabaseRunRecorder.h"

class CVantrellFileEraserApp;

DatabaseRunRecorder::ProgramLinks AppRecorderLinks(CVantrellFileEraserApp& app);
