#pragma once
// The program's log as the program writes it: the file "Vantrell.log" (LogFile) with the rules
// that follow the settings: whether logging is on, the folder, the layout of the time stamp and
// the word between an entry and its stamp in the interface language. A plain value: the
// application object owns the one log of the process, and code below the windows can be handed
// it; each operation takes the settings and the texts it needs.

#include "app/LogFile.h"

#include <QString>
#include <cstdint>
#include <functional>

struct AppSettings;
struct DriveInventory;
struct LanguageTexts;

class ProgramLog : public LogFile
{
public:
    // The folder that holds "Vantrell.log": the log folder setting, or VTLOGFILE on the volume
    // that a drive-root setting ("E:\") names; empty when no drive has that letter.
    static QString folderPath(const AppSettings& settings, const DriveInventory& drives);
    // Opens "Vantrell.log" in folder (a folderPath that is not empty), which is made when missing,
    // one level only: the program's own data folder appFolder is the exception, as the default
    // log folder lives in it.
    void openIn(const QString& folder, const QString& appFolder);

    // The entry for text as the settings lay it out, stamped now; texts: the interface language.
    static QString entryFor(const QString& text, const AppSettings& settings, const LanguageTexts& texts);
    // The entry that tells how many entries could not be written (LogFile::setDroppedNote).
    static QString droppedNote(int count, const AppSettings& settings, const LanguageTexts& texts);
    // The time stamp of an entry written now, in the layout of the settings' language.
    static QString timestamp(const AppSettings& settings);

    // Writes one entry when the log is open and logging is on (m_bLoggingEnabled 1); safe from
    // any thread.
    void write(const QString& text, const AppSettings& settings, const LanguageTexts& texts);
    // write for an erasure run: what the entries depend on (logging on, the layout, the texts
    // around an entry) is taken now, so that the run's thread writes without reading the
    // settings. Empty when logging is off.
    std::function<void(const QString&)> runSink(const AppSettings& settings, const LanguageTexts& texts);
    // Hands what a run's sink collected to the system (with true: only when it has waited long
    // enough); the run calls it as it goes and when it ends.
    std::function<void(bool)> runFlush();
    // Logs a failed erasure step (Windows error code) with its reason in the settings' language;
    // codes without a reason text log nothing.
    void writeErasureError(uint32_t code, const QString& path, const QString& label,
                           const AppSettings& settings, const LanguageTexts& texts);

    // Tells the user, once per log, that the log file cannot be written: a message box (shown
    // later on the GUI thread, so no writer waits for it) or, without one, a line on stderr.
    static void warnNotWritten(const QString& caption, const QString& path, const QString& reason,
                               const LanguageTexts& texts);
};
