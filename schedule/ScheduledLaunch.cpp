#include "schedule/ScheduledLaunch.h"

#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "engine/EraseJobList.h"
#include "platform/FileWalk.h"
#include "schedule/TaskFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <cstdio>

namespace fs = platform::fs;

namespace {

void logLine(CVantrellFileEraserApp& app, const QString& text)
{
    app.WriteLogEntry(text);
    const QByteArray bytes = (app.m_strAppTitle + QStringLiteral(": ") + text).toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

} // namespace

ScheduledLaunch::ScheduledArgument
ScheduledLaunch::ParseScheduledCommandLine(CVantrellFileEraserApp& app, const QStringList& args)
{
    const QString prefix = QLatin1String(kScheduledPrefix);
    for (const QString& arg : args) {
        if (!arg.startsWith(prefix))
            continue;
        const QString name = arg.mid(prefix.size());
        app.m_nEraseSource = EraseSourceScheduled;
        if (name == QLatin1String(kTracesTaskName)) {
            app.CurrentMode = 0;
            // The saved trace selection is read by the trace catalogue; until it has one, the
            // task holds no checked trace and runs an empty list.
            return ScheduledArgument::Filled;
        }
        app.CurrentMode = 2;
        if (!TaskFiles::IsValidTaskName(name)) {
            logLine(app, QStringLiteral("Scheduled task refused, its name is not a plain task name: ")
                             + name);
            return ScheduledArgument::Refused;
        }
        ReadTaskFile(app, name);
        return ScheduledArgument::Filled;
    }
    return ScheduledArgument::None;
}

int ScheduledLaunch::ReadTaskFile(CVantrellFileEraserApp& app, const QString& name)
{
    if (!TaskFiles::IsValidTaskName(name))
        return 0;
    const QString path = TaskFiles::TaskFilePath(app.m_strAppFolder, name);
    if (!QFileInfo::exists(path))
        logLine(app, QStringLiteral("Scheduled task file not found: ") + path);
    const EraseJobList& list = app.EraseList();
    const std::size_t before = list.count();
    for (const QString& line : TaskFiles::ReadTaskFile(path)) {
        if (QDir::isRelativePath(line)) {
            logLine(app, QStringLiteral("Task file line passed over, not an absolute path: ") + line);
            continue;
        }
        AddListedPath(app, line);
    }
    return int(list.count() - before);
}

bool ScheduledLaunch::FindExplorerMenuArgument(const QStringList& args)
{
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1Char('2')))
            return true;
    return false;
}

void ScheduledLaunch::AddListedPath(CVantrellFileEraserApp& app, const QString& line)
{
    const fs::EntryInfo info = fs::lstatPath(line);
    const bool folder = info.type == fs::EntryType::Directory || info.type == fs::EntryType::Missing;
    if (folder) {
        const QString path = ToShortPathIfLong(line);
        if (path.size() < 2)
            return;
        app.AddEraseItem(QString(), 0, path, GetFolderSize(line, true), EraseKindFolder);
        return;
    }
    const QString path = ToShortPathIfLong(line);
    EraseJobList& list = app.EraseList();
    const EraseItemNode* before = list.tail();
    app.AddEraseItem(QString(), 0, path, GetFolderSize(path, false), EraseKindFile);
    EraseItemNode* added = list.tail();
    // A link is erased by its name; its target is never opened.
    if (added && added != before && info.type == fs::EntryType::Symlink)
        added->bLink = true;
}

bool ScheduledLaunch::ReadExplorerList(CVantrellFileEraserApp& app, const QString& path)
{
    QStringList lines;
    if (!TaskFiles::ReadListFile(path, lines))
        return false;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (QDir::isRelativePath(line)) {
            logLine(app, QStringLiteral("List file line passed over, not an absolute path: ") + line);
            continue;
        }
        AddListedPath(app, line);
    }
    return true;
}

bool ScheduledLaunch::RunScheduledErasure(CVantrellFileEraserApp& app, const QStringList& args,
                                          const DialogRunner& runDialog)
{
    switch (ParseScheduledCommandLine(app, args)) {
    case ScheduledArgument::None:
        return true;
    case ScheduledArgument::Refused:
        app.FreeEraseItemList();
        app.m_nExitCode = 1;
        return false;
    case ScheduledArgument::Filled:
        break;
    }
    // Nobody watches a scheduled run: a box would wait for ever.
    app.m_bUnattended = true;
    SetMessageBoxNonInteractive(true);
    if (runDialog)
        runDialog(app);
    app.FreeEraseItemList();
    return false;
}

bool ScheduledLaunch::RunExplorerMenuErasure(CVantrellFileEraserApp& app, const QStringList& args,
                                             const DialogRunner& runDialog)
{
    if (!FindExplorerMenuArgument(args))
        return true;
    app.m_bUnattended = true;
    SetMessageBoxNonInteractive(true);
    app.m_nEraseSource = EraseSourceExplorerMenu;
    if (app.m_bLoggingEnabled == 1)
        app.LogStartMessage();

    const QString listFile = TaskFiles::ExplorerListFilePath();
    if (QFileInfo::exists(listFile)) {
        // The items take the algorithm and verification that the settings hold now.
        app.LoadSettings();
        if (!ReadExplorerList(app, listFile))
            logLine(app, QStringLiteral("The list of chosen files cannot be read: ") + listFile);
        // The list is used once: a later start must not erase the same selection again.
        if (!QFile::remove(listFile))
            logLine(app, QStringLiteral("The list of chosen files cannot be removed: ") + listFile);
    } else {
        logLine(app, QStringLiteral("No list of chosen files: ") + listFile);
    }
    if (runDialog)
        runDialog(app);
    app.FreeEraseItemList();
    return false;
}

int ScheduledLaunch::WriteExplorerList(const QStringList& paths, bool startProgram)
{
    QStringList absolute;
    for (const QString& p : paths) {
        if (p.isEmpty())
            continue;
        // File managers may hand file URLs.
        QString path = p;
        if (path.startsWith(QLatin1String("file://")))
            path = QUrl(path).toLocalFile();
        absolute << QFileInfo(path).absoluteFilePath();
    }
    if (absolute.isEmpty()) {
        std::fprintf(stderr, "vantrell: no paths given\n");
        return 2;
    }
    const QString listFile = TaskFiles::ExplorerListFilePath();
    if (!TaskFiles::WriteListFile(listFile, absolute)) {
        std::fprintf(stderr, "vantrell: cannot write %s\n", qUtf8Printable(listFile));
        return 1;
    }
    if (!startProgram)
        return 0;
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!QProcess::startDetached(exe, {QStringLiteral("2")})) {
        std::fprintf(stderr, "vantrell: cannot start %s\n", qUtf8Printable(exe));
        return 1;
    }
    return 0;
}
