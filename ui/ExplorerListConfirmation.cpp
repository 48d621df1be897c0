/*
 * Asks the user to confirm a list of paths before it is erased. ExplorerListHelper prepares the
 * application, settings and title, then registers ConfirmExplorerList with ScheduledLaunch. When
 * called, that function refuses at once in non-interactive mode; otherwise it shows the text built
 * by ExplorerListQuestion and accepts only the proceed answer.
 */
#include "ui/ExplorerListConfirmation.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "platform/FileWalk.h"
#include "schedule/ScheduledLaunch.h"
#include "ui/AppStartup.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"

#include <QFileInfo>
#include <cstdio>

namespace fs = platform::fs;

QString ExplorerListQuestion(const QStringList& paths, int algorithm)
{
    int64_t total = 0;
    QStringList lines;
    for (const QString& path : paths) {
        // A link is erased by its name, so it counts as a file of its own size.
        const bool folder = fs::lstatPath(path).type == fs::EntryType::Directory;
        // Every path counts towards the total, including those whose names are not listed.
        total += GetFolderSize(path, folder);
        if (lines.size() < kExplorerNamesShown) {
            // fileName() is empty for a path that ends in a slash, so the whole path stands in.
            QString name = QFileInfo(path).fileName();
            if (name.isEmpty())
                name = path;
            lines << (folder ? name + QLatin1Char('/') : name);
        }
    }
    // With 8 paths, 5 names are listed and this line reports the other 3.
    if (paths.size() > kExplorerNamesShown)
        lines << LoadStringCurrent(ids::kExplorerConfirmMore).arg(paths.size() - kExplorerNamesShown);
    lines.prepend(LoadStringCurrent(ids::kExplorerConfirmItems).arg(paths.size()).arg(DisplaySize(total)));
    lines << LoadStringCurrent(ids::kExplorerConfirmAlgorithm).arg(DisplayAlgorithmName(algorithm));
    return lines.join(QLatin1Char('\n'));
}

bool ConfirmExplorerList(const QStringList& paths)
{
    CVantrellFileEraserApp& app = theApp();
    // Without a screen (the helper sets non-interactive mode there) nobody can say yes.
    if (IsMessageBoxNonInteractive()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(app.m_strAppTitle),
                     qUtf8Printable(LoadStringCurrent(ids::kExplorerNoScreen)));
        return false;
    }
    // Any result other than IDOK counts as a refusal.
    return ShowMessage(app.m_strAppTitle, LoadStringCurrent(ids::kExplorerConfirmHeading),
                       ExplorerListQuestion(paths, app.m_nAlgorithm), MB_ICON_QUESTION,
                       MB_LAYOUT_PROCEED_CANCEL)
           == IDOK;
}

ExplorerListHelper::ExplorerListHelper(int& argc, char** argv)
{
    // Started from a desktop there is a display; anywhere else nobody can answer.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads QT_QPA_PLATFORM while the application is constructed, so it has to be set before
    // this. QApplication keeps references to argc and argv, which must outlive this object.
    m_app = std::make_unique<QApplication>(argc, argv);
    CVantrellFileEraserApp& app = theApp();
    StartupServices& services = startupServices();
    InstallUiStartupServices(services);
    // The defaults come before LoadSettings, and the settings before the question, which uses the
    // algorithm they hold.
    app.InitRegistryDefaults();
    if (services.createUiResources)
        services.createUiResources(app);
    app.LoadSettings();
    app.m_strAppTitle = LoadStringDefault(ids::kAppTitle);
    ScheduledLaunch::SetListConfirmer(&ConfirmExplorerList);
}
