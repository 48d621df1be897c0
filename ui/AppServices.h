#pragma once
// What the windows hold beside the application object: the record store, the updater, the shared
// fonts and brushes and the running main window. Their types belong to the layers the windows
// sit on, so the application object below them never names them.

#include <memory>

class CAutoUpdater;
class CVantrellFileEraserDlg;
class ErasureDatabase;
class UiResourceSet;

struct AppServices
{
    std::shared_ptr<ErasureDatabase> db;           // made on the first connection attempt
    std::shared_ptr<CAutoUpdater> updater;         // made on first use, freed at shutdown
    std::shared_ptr<UiResourceSet> uiResources;    // shared fonts and brushes, made on first use
    CVantrellFileEraserDlg* mainDialog = nullptr;  // the running main window, null otherwise
};

// The one set of the process. Made after the application object and so ended before it: what
// the record store logs as it closes still reaches the object's log.
AppServices& appServices();
