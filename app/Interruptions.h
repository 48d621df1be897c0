#pragma once
// What keeps an interrupted erasure from leaving a mess behind.
//
// A stop signal (SIGTERM at a shut-down or log-out, SIGINT, SIGHUP) stops a running erasure
// the way its Stop button does, lets it clean up, and then ends the program. What a fill that
// was killed outright (SIGKILL, a crash, a power cut) left behind - its filler folder, the
// volume's reserved pool opened to it - is undone at the next start and before every
// free-space erasure, from the state the fill recorded (see platform::FillerFolder).

#include <QStringList>
#include <functional>

struct StartupServices;

// Registers the stop-signal handling and the start-up clean-up of stale filler folders.
void InstallInterruptionServices(StartupServices& services);

// Undoes the fills recorded in `stateFolder` that no running fill holds, and returns one log
// line for each thing done or left; `text` gives a string of the string table.
QStringList RemoveStaleFillerFolders(const QString& stateFolder, const std::function<QString(int)>& text);
