#include "app/ProgramLog.h"

#include "app/AppSettings.h"
#include "app/DriveInventory.h"
#include "app/ErrorReasons.h"
#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace {

constexpr int kJapanese = 3;

bool japaneseLayout(const AppSettings& settings)
{
    return settings.m_nLanguage == kJapanese;
}

} // namespace

QString ProgramLog::folderPath(const AppSettings& settings, const DriveInventory& drives)
{
    const QString& setting = settings.m_strLogFolder;
    // A drive root ("E:\") names the folder VTLOGFILE at the root of that volume.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:[\\\\/]$"));
    if (setting.size() == 3 && driveRoot.match(setting).hasMatch()) {
        const QString letter = setting.left(2).toUpper();
        for (const DriveInfo& drive : drives.m_drives)
            if (drive.strRootPath.left(2).compare(letter, Qt::CaseInsensitive) == 0)
                return QDir(drive.strMountPoint).filePath(QStringLiteral("VTLOGFILE"));
        return {};
    }
    return setting;
}

void ProgramLog::openIn(const QString& folder, const QString& appFolder)
{
    if (!QFileInfo(folder).isDir()) {
        // One level only: a log folder whose parent is missing leaves the log closed. The
        // program's own data folder is the exception, as the default log folder lives in it.
        const QString parent = QFileInfo(folder).absolutePath();
        if (!appFolder.isEmpty() && QDir(parent) == QDir(appFolder))
            QDir().mkpath(parent);
        QDir().mkdir(folder);
    }
    open(folder + QStringLiteral("/Vantrell.log"));
}

QString ProgramLog::entryFor(const QString& text, const AppSettings& settings, const LanguageTexts& texts)
{
    return composeEntry(text, LoadStringDefault(ids::kProgramStart), LoadStringDefault(ids::kStartErasingProcess),
                        texts.text(ids::kOn), timestamp(settings), japaneseLayout(settings));
}

QString ProgramLog::droppedNote(int count, const AppSettings& settings, const LanguageTexts& texts)
{
    return entryFor(QString(texts.text(ids::kLogEntriesLost)).arg(count), settings, texts);
}

QString ProgramLog::timestamp(const AppSettings& settings)
{
    return formatTimestamp(now(), japaneseLayout(settings));
}

void ProgramLog::write(const QString& text, const AppSettings& settings, const LanguageTexts& texts)
{
    if (!isOpen())
        return;
    if (settings.m_bLoggingEnabled != 1)
        return;
    writeEntry(entryFor(text, settings, texts));
}

std::function<void(const QString&)> ProgramLog::runSink(const AppSettings& settings, const LanguageTexts& texts)
{
    if (settings.m_bLoggingEnabled != 1)
        return {};
    ProgramLog* log = this;
    const QString startText = LoadStringDefault(ids::kProgramStart);
    const QString erasingText = LoadStringDefault(ids::kStartErasingProcess);
    const QString onWord = texts.text(ids::kOn);
    const bool japanese = japaneseLayout(settings);
    // The stamp shows whole seconds: it is formatted again only when the second changes.
    struct Stamp
    {
        QDateTime at;
        QString text;
    };
    auto stamp = std::make_shared<Stamp>();
    return [log, startText, erasingText, onWord, japanese, stamp](const QString& text) {
        if (!log->isOpen())
            return;
        const QDateTime now = LogFile::now();
        if (stamp->text.isEmpty() || now != stamp->at) {
            stamp->at = now;
            stamp->text = LogFile::formatTimestamp(now, japanese);
        }
        // A run logs a line per file: its entries are handed to the system in batches, and the
        // run flushes them when it ends or is stopped (runFlush).
        log->appendEntry(LogFile::composeEntry(text, startText, erasingText, onWord, stamp->text,
                                               japanese));
    };
}

std::function<void(bool)> ProgramLog::runFlush()
{
    ProgramLog* log = this;
    return [log](bool dueOnly) { log->flushPending(dueOnly); };
}

void ProgramLog::writeErasureError(uint32_t code, const QString& path, const QString& label,
                                   const AppSettings& settings, const LanguageTexts& texts)
{
    const std::optional<QString> why = ErrorReasons::reason(code, settings.m_nLanguage);
    if (!why)
        return;
    write(ErrorReasons::composeLogText(label, path, LoadStringDefault(ids::kErasingFailed), *why),
          settings, texts);
}

void ProgramLog::warnNotWritten(const QString& caption, const QString& path, const QString& reason,
                                const LanguageTexts& texts)
{
    const QString text = QString(texts.text(ids::kLogNotWritten)).arg(path, reason);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsMessageBoxNonInteractive()) {
        ShowMessage(caption, QString(), text, MB_ICON_WARNING, MB_LAYOUT_OK); // stderr, at once
        return;
    }
    // Entries are written from workers and under locks of their own: the box is shown when the
    // GUI thread next runs its event loop, and nobody waits for the answer.
    QMetaObject::invokeMethod(
        app, [caption, text] { ShowMessage(caption, QString(), text, MB_ICON_WARNING, MB_LAYOUT_OK); },
        Qt::QueuedConnection);
}
