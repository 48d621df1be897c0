#include "schedule/ScheduledLaunch.h"

#include "app/AppSettings.h"
#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/SystemFacts.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "app/EraseJobList.h"
#include "app/ListJobSource.h"
#include "engine/ProtectedPaths.h"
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
#include <QHashFunctions>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace fs = platform::fs;
namespace safefile = platform::safefile;

namespace {

class StreamedList;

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
    // Long lists, each read by its run as one list job.
    std::vector<std::shared_ptr<StreamedList>> streamed;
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

// Why a line is no path someone chose (a control character, a relative path), in the language
// of texts; empty when it can be one. Refusals name the line by its number, never by its content.
QString lineRefusal(const QString& line, int64_t number, const LanguageTexts& texts)
{
    if (TaskFiles::IsUnreadableLine(line))
        return texts.text(ids::kListLineUnreadable).arg(number);
    if (TaskFiles::HoldsControlCharacter(line))
        return texts.text(ids::kListLineControl).arg(number);
    if (QDir::isRelativePath(line))
        return texts.text(ids::kListLineRelative).arg(number);
    return QString();
}

// A line that can only be a path someone chose; a refusal is noted.
bool usableLine(const QString& line, int number)
{
    const QString refusal = lineRefusal(line, number, launchTexts());
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return false;
    }
    return true;
}

// What becomes of a usable line of a taken list, by what its path names now and what it named
// when the list was taken: a path is erased only while it still names that; in the list of a
// killed run, a path that names nothing any more was (most likely) erased by that run.
enum class ListedNow { Erase, Replaced, Gone };

ListedNow listedNow(const QString& line, const PendingList::Noted& noted, bool resumed)
{
    if (noted.known) {
        const safefile::Identity now = safefile::identityOf(line);
        if (now.exists && !noted.sameAs(now))
            return ListedNow::Replaced;
        if (resumed && noted.identity.exists && !now.exists)
            return ListedNow::Gone;
    } else if (resumed && !safefile::identityOf(line).exists) {
        return ListedNow::Gone;
    }
    return ListedNow::Erase;
}

// A long taken list, read as its run goes (app/ListJobSource.h): what addListLines does for each
// line of a list it holds, a line at a time, with the identities read beside the lines. Nothing
// per line is kept: the counting pass keeps numbers, and a hash of each path only until it knows
// which paths the list names more than once.
class StreamedList final : public ListJobSource
{
public:
    // path: the list file; ids: its identities file (empty: none), written at notedAt; lines of
    // at most shortest characters hold no path and are passed over (0 for a list; a task file's
    // first line is empty, and its lines of 4 characters or fewer hold none).
    StreamedList(const QString& path, const QString& ids, int64_t notedAt, bool resumed,
                 int shortest, int judgedSource, const LanguageTexts& texts)
        : m_path(path), m_ids(ids), m_notedAt(notedAt), m_resumed(resumed), m_shortest(shortest),
          m_judgedSource(judgedSource), m_texts(texts), m_rules(ProtectedPaths::current())
    {
    }

    // Where the notes of the run go as they are made (null: only to notes).
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }

    // The counting pass, on the thread that queues the list: the jobs the run will read and
    // their bytes, and the paths named more than once. False when the list cannot be read.
    bool count(int64_t& jobs, int64_t& bytes)
    {
        jobs = bytes = 0;
        Lines lines(*this);
        if (!lines.open())
            return false;
        std::vector<uint64_t> hashes;
        QString line;
        QByteArray row;
        while (lines.next(line, row)) {
            if (line.size() <= m_shortest || !lineRefusal(line, lines.number, m_texts).isEmpty()
                || listedNow(line, PendingList::ParseNoted(row, m_notedAt), m_resumed) != ListedNow::Erase)
                continue;
            hashes.push_back(hashOf(line));
            ++jobs;
            if (fs::endsInDotName(line))
                continue;
            const bool folder = fs::lstatPath(line).type == fs::EntryType::Directory;
            bytes += GetFolderSize(line, folder);
        }
        if (lines.stream.failed())
            return false;
        std::sort(hashes.begin(), hashes.end());
        for (std::size_t i = 1; i < hashes.size(); ++i)
            if (hashes[i] == hashes[i - 1] && (m_twice.empty() || m_twice.back() != hashes[i]))
                m_twice.push_back(hashes[i]);
        m_twiceQueued.assign(m_twice.size(), false);
        return true;
    }

    bool next(std::vector<EraseItemNode>& jobs, std::size_t max, const EraseItemNode& model) override
    {
        if (!m_reading) {
            m_reading = std::make_unique<Lines>(*this);
            if (!m_reading->open()) {
                // Read once already: it was changed since. What is left is not erased.
                m_notErased = true;
                m_finished = true;
                return false;
            }
        }
        std::size_t added = 0;
        QString line;
        QByteArray row;
        while (added < max && m_reading->next(line, row)) {
            if (line.size() <= m_shortest)
                continue;
            const QString refusal = lineRefusal(line, m_reading->number, m_texts);
            if (!refusal.isEmpty()) {
                ++m_refused;
                note(refusal);
                continue;
            }
            const uint64_t hash = hashOf(line);
            const auto found = std::lower_bound(m_twice.begin(), m_twice.end(), hash);
            const bool twice = found != m_twice.end() && *found == hash;
            const std::size_t twiceAt = std::size_t(found - m_twice.begin());
            // A path the list names again was queued with its first line when the list was held
            // whole: it stays a job, whatever its first line's job did to it.
            const bool queuedBefore = twice && m_twiceQueued[twiceAt];
            if (!queuedBefore) {
                switch (listedNow(line, PendingList::ParseNoted(row, m_notedAt), m_resumed)) {
                case ListedNow::Replaced:
                    ++m_refused;
                    note(m_texts.text(ids::kItemReplaced).arg(line));
                    continue;
                case ListedNow::Gone:
                    note(m_texts.text(ids::kItemGone).arg(line));
                    continue;
                case ListedNow::Erase:
                    break;
                }
            }
            if (twice)
                m_twiceQueued[twiceAt] = true;
            EraseItemNode job;
            if (!ListedPathJob(line, model, m_rules, m_judgedSource, job))
                continue;
            jobs.push_back(std::move(job));
            m_batch << line;
            ++added;
        }
        if (m_reading->stream.failed()) {
            m_notErased = true;
            m_finished = true;
        } else if (added == 0) {
            m_finished = true;
        }
        return added > 0;
    }

    void batchDone() override
    {
        // Whatever the counts say, a chosen path that still names something was not erased.
        for (const QString& path : std::as_const(m_batch))
            if (safefile::identityOf(path).exists)
                m_notErased = true;
        m_batch.clear();
    }

    int64_t countItems(const std::atomic<int>& stop) override
    {
        int64_t items = 0;
        Lines lines(*this);
        if (!lines.open())
            return 0;
        QString line;
        QByteArray row;
        while (stop.load() == 0 && lines.next(line, row)) {
            if (line.size() <= m_shortest || !lineRefusal(line, lines.number, m_texts).isEmpty())
                continue;
            const fs::ChosenEntry chosen = fs::chooseEntry(line);
            items += chosen.type == fs::EntryType::Directory && !fs::endsInDotName(line)
                         ? CountFilesBelow(chosen.path, stop) : 1;
        }
        return items;
    }

    bool namedAgain(const QString& path) const override
    {
        return std::binary_search(m_twice.begin(), m_twice.end(), hashOf(path));
    }

    // What the run found out, once it has ended.
    int refused() const { return m_refused; }
    // Not every path was erased: one still names something, or the list was not read to its end.
    bool notErased() const { return m_notErased || !m_finished; }
    const QStringList& notes() const { return m_notes; }
    int64_t notesLeftOut() const { return m_notesLeftOut; }

private:
    // The lines of the list with their identities' lines beside them (an empty row where there
    // is none).
    struct Lines
    {
        explicit Lines(const StreamedList& list) : owner(list), ids(list.m_ids) {}
        bool open()
        {
            if (!stream.open(owner.m_path, owner.m_texts))
                return false;
            // Without identities (not noted, or not readable) every line is unknown.
            haveIds = !owner.m_ids.isEmpty() && ids.open(QIODevice::ReadOnly);
            return true;
        }
        bool next(QString& line, QByteArray& row)
        {
            if (!stream.next(line))
                return false;
            ++number;
            row = haveIds && !ids.atEnd() ? ids.readLine() : QByteArray();
            if (row.endsWith('\n'))
                row.chop(1);
            return true;
        }
        const StreamedList& owner;
        TaskFiles::LineStream stream;
        QFile ids;
        bool haveIds = false;
        int64_t number = 0;
    };

    static uint64_t hashOf(const QString& path)
    {
        return uint64_t(qHashBits(path.constData(), size_t(path.size()) * sizeof(QChar), 0x5eed));
    }

    void note(const QString& text)
    {
        if (m_log)
            m_log(text);
        // The box at the end names the first ones; the log names every one.
        if (m_notes.size() < kNotesShown)
            m_notes << text;
        else
            ++m_notesLeftOut;
    }

    static constexpr qsizetype kNotesShown = 100;

    QString m_path;
    QString m_ids;
    int64_t m_notedAt = 0;
    bool m_resumed = false;
    int m_shortest = 0;
    int m_judgedSource = 0;
    LanguageTexts m_texts;
    ProtectedPaths m_rules;
    std::function<void(const QString&)> m_log;
    std::vector<uint64_t> m_twice;         // hashes of the paths named more than once, sorted
    std::vector<bool> m_twiceQueued;       // of those, the ones queued already
    std::unique_ptr<Lines> m_reading;
    QStringList m_batch;                   // the paths of the jobs handed out last
    int m_refused = 0;
    bool m_notErased = false;
    bool m_finished = false;
    QStringList m_notes;
    int64_t m_notesLeftOut = 0;
};

// Queues a long list as one list job whose source the run reads as it goes. A list that holds
// nothing to erase is worked through here instead, so that its notes are told as a held list's.
// The number of jobs the counting pass found.
int64_t queueStreamedList(const EraseJobTarget& target, const QString& path, const QString& ids,
                          int64_t notedAt, bool resumed, int shortest)
{
    LaunchState& s = state();
    auto source = std::make_shared<StreamedList>(path, ids, notedAt, resumed, shortest,
                                                 JudgedSource(target.eraseSource, target.mode), launchTexts());
    int64_t jobs = 0;
    int64_t bytes = 0;
    if (!source->count(jobs, bytes)) {
        // Read whole once already: it was changed since. Nothing of it runs.
        s.notes << launchText(ids::kListUnusable).arg(path, launchText(ids::kFileNotText));
        ++s.refused;
        return 0;
    }
    if (jobs == 0) {
        std::vector<EraseItemNode> none;
        source->next(none, std::size_t(1), EraseItemNode{});
        // A line that has become a path to erase since it was counted is not run: not erased.
        s.refused += source->refused() + (none.empty() ? 0 : 1);
        s.notes << source->notes();
        return 0;
    }
    EraseJobList& erase = target.list;
    const EraseItemNode* before = erase.tail();
    AddEraseItem(target, QString(), 0, path, bytes, EraseKindFile);
    EraseItemNode* added = erase.tail();
    if (!added || added == before)
        return 0;
    added->strPath = path;
    added->nRefusal = 0;
    added->nItemCount = jobs;
    added->pListSource = source;
    s.streamed.push_back(std::move(source));
    return jobs;
}

// The lines of a taken list as jobs. A path is erased only while it still names what it named
// when the list was taken; in the list of a killed run, a path that names nothing any more was
// (most likely) erased by that run and is only reported.
void addListLines(const EraseJobTarget& jobs, const PendingList& list, bool resumed)
{
    if (list.streamed()) {
        queueStreamedList(jobs, list.path(), list.idsFile(), list.notedAt(), resumed, 0);
        return;
    }
    const QStringList& lines = list.lines();
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty() || !usableLine(line, i + 1))
            continue;
        switch (listedNow(line, list.noted(i), resumed)) {
        case ListedNow::Replaced:
            refuse(launchText(ids::kItemReplaced).arg(line));
            continue;
        case ListedNow::Gone:
            state().notes << launchText(ids::kItemGone).arg(line);
            continue;
        case ListedNow::Erase:
            break;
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
    for (const std::shared_ptr<StreamedList>& list : s.streamed) {
        notErased = notErased || list->notErased() || list->refused() > 0;
        // Told in the log as the run went; the first ones are told at the end too.
        s.notes << list->notes();
        if (list->notesLeftOut() > 0)
            s.notes << launchText(ids::kListNotesMore).arg(list->notesLeftOut());
    }
    s.streamed.clear();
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
    if (ctx.runLog) {
        // The long lists tell what they meet as the run reads them.
        const std::function<void(const QString&)> sink = ctx.runLog();
        for (const std::shared_ptr<StreamedList>& list : state().streamed)
            list->setLog(sink);
    }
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
    {
        // A long task file is read by its run as it goes, as a long list is.
        TaskFiles::LineStream stream;
        int64_t lines = 0;
        if (stream.open(path, launchTexts()))
            for (QString line; stream.next(line) && lines <= PendingList::StreamedFrom();)
                ++lines;
        if (!stream.failed() && lines > PendingList::StreamedFrom())
            return int(queueStreamedList(jobs, path, QString(), 0, false, 4));
    }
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
        int64_t n = 0;
        for (const PendingList& list : std::as_const(s.lists))
            n += list.pathCount();
        return int(n);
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
        int64_t lines = 0;
        for (const PendingList& list : std::as_const(s.lists))
            lines += list.pathCount();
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
    int64_t lines = 0;
    for (const PendingList& list : std::as_const(lists))
        lines += list.pathCount();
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
