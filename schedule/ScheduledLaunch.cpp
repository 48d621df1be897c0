#include "schedule/ScheduledLaunch.h"

#include "app/AppSettings.h"
#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/SystemFacts.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "app/EraseJobList.h"
#include "platform/ByteNames.h"
#include "platform/FileWalk.h"
#include "platform/SafeFile.h"
#include "schedule/PendingList.h"
#include "schedule/TaskFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <cstdio>

namespace fs = platform::fs;
namespace safefile = platform::safefile;

namespace {

// What one unattended start has found out besides the erase list.
struct LaunchState
{
    bool prepared = false;       // PrepareExplorerLaunch has run
    std::vector<PendingList> lists;    // taken over by this start
    bool resumed = false;        // lists are those of killed runs
    QString unusable;            // why nothing can be run (user's language); empty when it can
    int refused = 0;             // chosen items that were not handed to the run
    QStringList notes;           // what to tell in the log and at the end
    QStringList jobPaths;        // every path handed to the run
};

LaunchState& state()
{
    static LaunchState s;
    return s;
}

// The language of what the launch logs, prints and shows: the one start-up hands in.
LanguageTexts& launchTexts()
{
    static LanguageTexts texts = LanguageTexts::system();
    return texts;
}

QString launchText(int id)
{
    return launchTexts().text(id);
}

bool& canShowMessages()
{
    static bool can = false;
    return can;
}

void printLine(const QString& text)
{
    // A name that is not UTF-8 is told in its stored form, as the log tells it.
    const QByteArray bytes = platform::names::toStoredText(text).toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

void writeLog(const ScheduledLaunch::Context& ctx, const QString& text)
{
    if (ctx.log)
        ctx.log(text);
}

void logLine(const ScheduledLaunch::Context& ctx, const QString& text)
{
    writeLog(ctx, text);
    printLine(ctx.facts.m_strAppTitle + QStringLiteral(": ") + text);
}

void refuse(const QString& text)
{
    ++state().refused;
    state().notes << text;
}

void addJob(const EraseJobTarget& jobs, const QString& path)
{
    ScheduledLaunch::AddListedPath(jobs, path);
    state().jobPaths << path;
}

// A line that can only be a path someone chose: no control character, absolute. Refusals name
// the line by its number, never by its content.
bool usableLine(const QString& line, int number)
{
    if (TaskFiles::IsUnreadableLine(line)) {
        refuse(launchText(ids::kListLineUnreadable).arg(number));
        return false;
    }
    if (TaskFiles::HoldsControlCharacter(line)) {
        refuse(launchText(ids::kListLineControl).arg(number));
        return false;
    }
    if (QDir::isRelativePath(line)) {
        refuse(launchText(ids::kListLineRelative).arg(number));
        return false;
    }
    return true;
}

// The lines of a taken list as jobs. A path is erased only while it still names what it named
// when the list was taken; in the list of a killed run, a path that names nothing any more was
// (most likely) erased by that run and is only reported.
void addListLines(const EraseJobTarget& jobs, const PendingList& list, bool resumed)
{
    const QStringList& lines = list.lines();
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty() || !usableLine(line, i + 1))
            continue;
        const PendingList::Noted noted = list.noted(i);
        if (noted.known) {
            const safefile::Identity now = safefile::identityOf(line);
            if (now.exists && !noted.sameAs(now)) {
                refuse(launchText(ids::kItemReplaced).arg(line));
                continue;
            }
            if (resumed && noted.identity.exists && !now.exists) {
                state().notes << launchText(ids::kItemGone).arg(line);
                continue;
            }
        } else if (resumed && !safefile::identityOf(line).exists) {
            state().notes << launchText(ids::kItemGone).arg(line);
            continue;
        }
        addJob(jobs, line);
    }
}

// The exit status of a run that has ended, and what was told about it.
int finishRun(const ScheduledLaunch::RunEnd& run)
{
    LaunchState& s = state();
    int code = ScheduledLaunch::ExitAllErased;
    bool notErased = s.refused > 0 || run.failed > 0;
    // Whatever the counts say, a chosen path that still names something was not erased.
    for (const QString& path : std::as_const(s.jobPaths))
        if (safefile::identityOf(path).exists)
            notErased = true;
    if (run.stopped)
        code = ScheduledLaunch::ExitStopped;
    else if (notErased)
        code = ScheduledLaunch::ExitSomeFailed;
    // A list whose run went through is done. A run that was stopped (Stop, or a log-out that
    // ends the program) leaves its list like a killed one, so that what is left of it is offered
    // again; only what still names the chosen object is erased then.
    for (PendingList& list : s.lists)
        if (code != ScheduledLaunch::ExitStopped)
            list.Finish();
    s.lists.clear();
    return code;
}

QString outcomeText(int code)
{
    switch (code) {
    case ScheduledLaunch::ExitAllErased: return launchText(ids::kAllErased);
    case ScheduledLaunch::ExitSomeFailed: return launchText(ids::kSomeFailed);
    case ScheduledLaunch::ExitStopped: return launchText(ids::kRunStopped);
    default: return launchText(ids::kNotStarted);
    }
}

// Logs the notes (unless they went to the log before the run) and tells the user how the start
// ended: a box where someone can see one (the user started a file-manager run by hand), else
// stderr. Nothing is said after a clean run without notes.
// outcome: what to say instead of the code's own text.
void tellOutcome(const ScheduledLaunch::Context& ctx, int code, bool notesLogged = false,
                 QString outcome = QString())
{
    LaunchState& s = state();
    if (!notesLogged)
        for (const QString& note : std::as_const(s.notes))
            writeLog(ctx, note);
    ctx.exitCode = code;
    if (code == ScheduledLaunch::ExitAllErased && s.notes.isEmpty() && outcome.isEmpty())
        return;
    if (outcome.isEmpty())
        outcome = outcomeText(code);
    writeLog(ctx, outcome);
    const bool show = canShowMessages() && ctx.eraseSource == EraseSourceExplorerMenu;
    const bool wasNonInteractive = IsMessageBoxNonInteractive();
    if (show)
        SetMessageBoxNonInteractive(false);
    // The outcome is the box's heading; the notes (a wait, refused lines) are its body, so that
    // no earlier message stands as the heading of this one.
    const QString notes = s.notes.join(QLatin1Char('\n'));
    ShowMessage(ctx.facts.m_strAppTitle, notes.isEmpty() ? QString() : outcome, notes.isEmpty() ? outcome : notes,
                code == ScheduledLaunch::ExitAllErased ? MB_ICON_INFORMATION : MB_ICON_WARNING,
                MB_LAYOUT_OK);
    SetMessageBoxNonInteractive(wasNonInteractive);
    s.notes.clear();
}

void beginUnattended(const ScheduledLaunch::Context& ctx)
{
    // During the run nobody may be watching: a box must never wait for ever.
    ctx.unattended = true;
    SetMessageBoxNonInteractive(true);
}

// Runs the dialog over the erase list and ends the start.
void runAndFinish(const ScheduledLaunch::Context& ctx, const ScheduledLaunch::DialogRunner& runDialog)
{
    for (const QString& note : std::as_const(state().notes))
        writeLog(ctx, note);
    ScheduledLaunch::RunEnd run;
    if (runDialog)
        run = runDialog();
    ctx.jobs().clear();
    tellOutcome(ctx, finishRun(run), true);
}

void notStarted(const ScheduledLaunch::Context& ctx, const QString& why)
{
    ctx.jobs().clear();
    if (!why.isEmpty())
        state().notes << why;
    tellOutcome(ctx, ScheduledLaunch::ExitNotStarted);
}

} // namespace

void ScheduledLaunch::ResetForTests()
{
    state() = LaunchState();
}

static ScheduledLaunch::TraceSelectionQueuer& traceSelectionQueuer()
{
    static ScheduledLaunch::TraceSelectionQueuer queuer;
    return queuer;
}

void ScheduledLaunch::SetTraceSelectionQueuer(TraceSelectionQueuer queuer)
{
    traceSelectionQueuer() = std::move(queuer);
}

static ScheduledLaunch::ListConfirmer& listConfirmer()
{
    static ScheduledLaunch::ListConfirmer confirmer;
    return confirmer;
}

void ScheduledLaunch::SetListConfirmer(ListConfirmer confirmer)
{
    listConfirmer() = std::move(confirmer);
}

void ScheduledLaunch::SetTexts(const LanguageTexts& texts)
{
    launchTexts() = texts;
}

void ScheduledLaunch::SetCanShowMessages(bool can)
{
    canShowMessages() = can;
}

void ScheduledLaunch::AddNote(const QString& text)
{
    state().notes << text;
}

ScheduledLaunch::ScheduledArgument
ScheduledLaunch::ParseScheduledCommandLine(const Context& ctx, const QStringList& args)
{
    const QString prefix = QLatin1String(kScheduledPrefix);
    for (const QString& arg : args) {
        if (!arg.startsWith(prefix))
            continue;
        const QString name = arg.mid(prefix.size());
        ctx.eraseSource = EraseSourceScheduled;
        if (name == QLatin1String(kTracesTaskName)) {
            ctx.mode = EraseMode::Traces;
            // A saved selection that is refused has told why (a note): nothing is run.
            if (traceSelectionQueuer() && traceSelectionQueuer()(ctx) < 0)
                return ScheduledArgument::Refused;
            return ScheduledArgument::Filled;
        }
        ctx.mode = EraseMode::FilesFolders;
        if (!TaskFiles::IsValidTaskName(name)) {
            // The name may hold anything: it is not echoed.
            logLine(ctx, QStringLiteral("Scheduled task refused, its name is not a plain task name."));
            return ScheduledArgument::Refused;
        }
        ReadTaskFile(ctx.jobs(), ctx.facts.m_strAppFolder, name);
        return ScheduledArgument::Filled;
    }
    return ScheduledArgument::None;
}

int ScheduledLaunch::ReadTaskFile(const EraseJobTarget& jobs, const QString& appFolder, const QString& name)
{
    if (!TaskFiles::IsValidTaskName(name))
        return 0;
    const QString path = TaskFiles::TaskFilePath(appFolder, name);
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(path, launchTexts());
    if (!read.ok) {
        state().unusable = launchText(ids::kTaskUnusable).arg(path, read.reason);
        return -1;
    }
    const EraseJobList& list = jobs.list;
    const std::size_t before = list.count();
    for (int i = 0; i < read.lines.size(); ++i) {
        const QString& line = read.lines[i];
        // Lines of 4 characters or fewer hold no path (the empty first line of the format).
        if (line.size() <= 4 || !usableLine(line, i + 1))
            continue;
        addJob(jobs, line);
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

void ScheduledLaunch::AddListedPath(const EraseJobTarget& jobs, const QString& line)
{
    if (fs::endsInDotName(line)) {
        // Refused when it is queued (a last name "." or ".."): nothing is looked at.
        AddEraseItem(jobs, QString(), 0, line, 0, EraseKindFile);
        return;
    }
    const fs::EntryInfo info = fs::lstatPath(line);
    if (info.type == fs::EntryType::Directory) {
        const QString path = ToShortPathIfLong(line);
        if (path.size() < 2)
            return;
        AddEraseItem(jobs, QString(), 0, path, GetFolderSize(line, true), EraseKindFolder);
        return;
    }
    // A path that names nothing is a file job: the file eraser reports it failed with its reason
    // (taken as a folder it would pass as neither erased nor failed).
    const QString path = ToShortPathIfLong(line);
    EraseJobList& list = jobs.list;
    const EraseItemNode* before = list.tail();
    AddEraseItem(jobs, QString(), 0, path, GetFolderSize(path, false), EraseKindFile);
    EraseItemNode* added = list.tail();
    // A link is erased by its name; its target is never opened.
    if (added && added != before && info.type == fs::EntryType::Symlink)
        added->bLink = true;
}

int ScheduledLaunch::PrepareExplorerLaunch(const QString& appFolder, const QStringList& args)
{
    LaunchState& s = state();
    auto countPaths = [&s] {
        int n = 0;
        for (const PendingList& list : std::as_const(s.lists))
            for (const QString& line : list.lines())
                n += line.isEmpty() ? 0 : 1;
        return n;
    };
    if (s.prepared || !FindExplorerMenuArgument(args))
        return countPaths();
    s.prepared = true;
    const QString listFile = TaskFiles::ExplorerListFilePath();
    PendingList list;
    QString reason;
    bool missing = false;
    if (PendingList::Claim(appFolder, listFile, list, reason, missing, launchTexts())) {
        s.lists.push_back(std::move(list));
        return countPaths();
    }
    if (!missing) {
        s.unusable = launchText(ids::kListUnusable).arg(listFile, reason);
        return 0;
    }
    // No new list: this start runs again what killed runs have left.
    QStringList unreadable;
    s.lists = PendingList::Orphans(appFolder, &unreadable);
    for (const QString& path : std::as_const(unreadable))
        s.notes << launchText(ids::kOrphanUnreadable).arg(path);
    s.resumed = !s.lists.empty();
    if (s.lists.empty())
        s.unusable = launchText(ids::kNoList);
    return countPaths();
}

bool ScheduledLaunch::RunScheduledErasure(const Context& ctx, const QStringList& args,
                                          const DialogRunner& runDialog)
{
    const ScheduledArgument found = ParseScheduledCommandLine(ctx, args);
    if (found == ScheduledArgument::None)
        return true;
    beginUnattended(ctx);
    if (found == ScheduledArgument::Refused) {
        notStarted(ctx, QString());   // the refusal is logged already or is among the notes
        return false;
    }
    if (!state().unusable.isEmpty()) {
        notStarted(ctx, state().unusable);
        return false;
    }
    if (ctx.jobs().list.isEmpty() && state().refused == 0) {
        if (ctx.mode == EraseMode::Traces) {
            // None of the checked traces is there: nothing is left of what the task erases, so
            // the task has done its work. Said as such, never as a run that could not start.
            ctx.jobs().clear();
            tellOutcome(ctx, ExitAllErased, false, launchText(ids::kNothingFoundToErase));
            return false;
        }
        notStarted(ctx, launchText(ids::kListEmpty));
        return false;
    }
    runAndFinish(ctx, runDialog);
    return false;
}

bool ScheduledLaunch::RunExplorerMenuErasure(const Context& ctx, const QStringList& args,
                                             const DialogRunner& runDialog)
{
    if (!FindExplorerMenuArgument(args))
        return true;
    beginUnattended(ctx);
    ctx.eraseSource = EraseSourceExplorerMenu;
    // The start entry once: start-up has written it when it opened the log.
    if (ctx.settings.m_bLoggingEnabled == 1 && ctx.startLog)
        ctx.startLog();

    PrepareExplorerLaunch(ctx.facts.m_strAppFolder, args);
    LaunchState& s = state();
    if (!s.unusable.isEmpty()) {
        // The list stays where it is (or in the pending folder), to be run once it can be.
        notStarted(ctx, s.unusable);
        return false;
    }
    // The items take the algorithm and verification that the settings hold now.
    if (ctx.reloadSettings)
        ctx.reloadSettings();
    if (s.resumed) {
        int lines = 0;
        for (const PendingList& list : std::as_const(s.lists))
            for (const QString& line : list.lines())
                lines += line.isEmpty() ? 0 : 1;
        s.notes << launchText(ids::kResuming).arg(lines);
    }
    const EraseJobTarget jobs = ctx.jobs();
    for (const PendingList& list : std::as_const(s.lists))
        addListLines(jobs, list, s.resumed);
    if (jobs.list.isEmpty() && s.refused == 0 && !s.resumed) {
        for (PendingList& list : s.lists)
            list.Finish();
        s.lists.clear();
        notStarted(ctx, launchText(ids::kListEmpty));
        return false;
    }
    if (jobs.list.isEmpty()) {
        // Nothing is left to run: what there was to tell is told, the lists are done.
        ctx.exitCode = finishRun(ScheduledLaunch::RunEnd{});
        tellOutcome(ctx, ctx.exitCode);
        return false;
    }
    runAndFinish(ctx, runDialog);
    return false;
}

bool ScheduledLaunch::OfferInterruptedLists(const Context& ctx, const DialogRunner& runDialog)
{
    std::vector<PendingList> lists = PendingList::Orphans(ctx.facts.m_strAppFolder);
    if (lists.empty())
        return true;
    int lines = 0;
    for (const PendingList& list : std::as_const(lists))
        for (const QString& line : list.lines())
            lines += line.isEmpty() ? 0 : 1;
    const int answer = ShowMessage(ctx.facts.m_strAppTitle, QString(),
                                   launchText(ids::kOfferInterrupted).arg(lines),
                                   MB_ICON_QUESTION, MB_LAYOUT_YES_NO_CANCEL);
    if (answer == IDNO) {
        for (PendingList& list : lists) {
            writeLog(ctx, launchText(ids::kListForgotten).arg(list.path()));
            list.Finish();
        }
        return true;
    }
    if (answer != IDYES)
        return true;   // asked again at the next start
    LaunchState& s = state();
    s = LaunchState();
    s.prepared = true;
    s.resumed = true;
    s.lists = std::move(lists);
    const int savedSource = ctx.eraseSource;
    ctx.eraseSource = EraseSourceExplorerMenu;
    s.notes << launchText(ids::kResuming).arg(lines);
    const EraseJobTarget jobs = ctx.jobs();
    for (const PendingList& list : std::as_const(s.lists))
        addListLines(jobs, list, true);
    if (jobs.list.isEmpty()) {
        finishRun(ScheduledLaunch::RunEnd{});
        tellOutcome(ctx, ExitAllErased);
    } else {
        runAndFinish(ctx, runDialog);
    }
    ctx.eraseSource = savedSource;
    ctx.exitCode = 0;   // the interactive session goes on
    return true;
}

int ScheduledLaunch::WriteExplorerList(const QStringList& paths, bool startProgram)
{
    QStringList absolute;
    for (const QString& p : paths) {
        if (p.isEmpty())
            continue;
        // File managers may hand file URLs.
        // File managers may hand file URLs: their percent-encoding holds the name's bytes.
        QString path = p;
        if (path.startsWith(QLatin1String("file://"))) {
            const QUrl url(path);
            if (url.isLocalFile())
                path = platform::names::fromBytes(
                    QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        }
        // Kept exactly as chosen (nothing cleaned away: a last name ".." is refused later, never
        // turned into another folder); a relative path is taken from the current folder.
        if (QDir::isRelativePath(path))
            path = fs::currentFolder() + QLatin1Char('/') + path;
        absolute << path;
    }
    if (absolute.isEmpty()) {
        std::fprintf(stderr, "vantrell: no paths given\n");
        return ExitNotStarted;
    }
    // A click in a context menu is easily made by mistake: nothing is written before the user
    // has confirmed what will be erased.
    if (listConfirmer() && !listConfirmer()(absolute)) {
        std::fprintf(stderr, "vantrell: not confirmed, nothing is erased\n");
        return ExitNotStarted;
    }
    const QString listFile = TaskFiles::ExplorerListFilePath();
    // A list that the program has not taken over yet is not overwritten: the program takes a
    // list within moments of its start; after that the new paths join the waiting ones.
    for (int i = 0; i < 100 && QFileInfo::exists(listFile); ++i)
        QThread::msleep(100);
    const TaskFiles::ReadResult waiting = TaskFiles::ReadPathFile(listFile, launchTexts());
    if (waiting.ok) {
        QStringList merged;
        for (const QString& line : waiting.lines)
            if (!line.isEmpty() && !TaskFiles::HoldsControlCharacter(line)
                && !TaskFiles::IsUnreadableLine(line))
                merged << line;
        absolute = merged + absolute;
    } else if (!waiting.missing) {
        std::fprintf(stderr, "vantrell: replacing the list that could not be used: %s\n",
                     qUtf8Printable(listFile));
    }
    if (!TaskFiles::WriteListFile(listFile, absolute)) {
        std::fprintf(stderr, "vantrell: cannot write %s\n", qUtf8Printable(listFile));
        return ExitNotStarted;
    }
    if (!startProgram)
        return 0;
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!QProcess::startDetached(exe, {QStringLiteral("2")})) {
        std::fprintf(stderr, "vantrell: cannot start %s\n", qUtf8Printable(exe));
        return ExitNotStarted;
    }
    return 0;
}
