#include "app/Interruptions.h"

#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/FillerFolder.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstring>

namespace {

// After a stop signal: a run that is going (or starts while this waits) is told to stop and
// cleans up first; a run is going while its controller has its stop flag registered, until its
// worker's thread has ended. Then, on the desktop, every event loop ends, which closes the
// windows and lets start-up end the program as usual. An unattended run ends the program itself
// once its run is over, so there only the stop is passed on.
void stopThenQuit(CVantrellFileEraserApp& app)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    auto check = [&app, timer] {
        const bool runGoing = platform::StopSignals::stopRegisteredRuns();
        if (runGoing || app.SearchRunning.load() != 0)
            return;
        if (app.m_bUnattended)
            return;
        timer->stop();
        timer->deleteLater();
        QCoreApplication::exit(0);
    };
    QObject::connect(timer, &QTimer::timeout, timer, check);
    timer->start(50);
}

} // namespace

QStringList RemoveStaleFillerFolders(const QString& stateFolder, const std::function<QString(int)>& text)
{
    QStringList lines;
    for (const platform::FillerFolder::StaleFill& s : platform::FillerFolder::removeStale(stateFolder)) {
        if (s.folderRemoved)
            lines << text(ids::kStaleFolderRemoved).arg(s.folder);
        if (s.error != 0)
            lines << text(ids::kStaleFolderKept).arg(s.folder, QString::fromLocal8Bit(std::strerror(s.error)));
        if (s.poolRestored)
            lines << text(ids::kStalePoolRestored).arg(s.folder);
    }
    return lines;
}

void InstallInterruptionServices(StartupServices& services)
{
    services.installStopSignals = [](CVantrellFileEraserApp& app) {
        platform::StopSignals* stop = platform::StopSignals::install();
        if (!stop)
            return;
        QObject::connect(stop, &platform::StopSignals::stopSignal, stop,
                         [&app, waiting = false](int) mutable {
                             if (waiting)
                                 return;
                             waiting = true;
                             stopThenQuit(app);
                         });
    };
    services.removeStaleFillers = [](CVantrellFileEraserApp& app) {
        const LanguageTexts texts = LanguageTexts::ofLangId(app.m_wUiLangId);
        const QStringList lines = RemoveStaleFillerFolders(platform::FillerFolder::defaultStateFolder(),
                                                           [texts](int id) { return texts.text(id); });
        for (const QString& line : lines)
            app.WriteLogEntry(line);
    };
}
