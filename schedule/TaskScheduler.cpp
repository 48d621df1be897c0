/*
 * Keeps scheduled tasks as small key=value text files in a private store folder and makes the
 * starters outside the program agree with them. Tasks with a time share one crontab line that runs
 * a due-task check each minute; log-on tasks share one autostart entry. CreateTask and DeleteTask
 * change the store first and then call updateStarters, which reads the store again to decide which
 * starters are needed, so that order matters. The crontab is read, merged and written back as a
 * whole, with the user's own lines kept. The remaining functions work out the next due time and
 * describe a stored task for display.
 */
#include "schedule/TaskScheduler.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/KnownFolders.h"
#include "platform/PrivateFile.h"
#include "schedule/TaskFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

constexpr const char* kStoreFolderName = "VTTaskStore";
// Ends our crontab line: a shell comment, so cron runs the line unchanged, and the mark by which
// the line is found again.
constexpr const char* kCronMark = " # Vantrell File Eraser scheduled tasks";
// Counts for one wait, not for a whole operation: reading the crontab can take four such waits and
// writing it two more, so one update may block its caller for several times this value.
constexpr int kCrontabTimeoutMs = 30000;

QString key(const char* k) { return QString::fromLatin1(k); }

// A value of the store holds no line break (names are plain, paths come from the program).
QString oneLine(QString s)
{
    // parse splits the file at line ends, so a break left in a value would let its rest pass as a
    // line of its own: "a", a break and "State=1" is stored as the one value "a State=1".
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// The keys must match those in parse, which finds them by name, so their order is free. A time
// that is not set becomes an empty value and is read back as an invalid one.
QByteArray serialize(const TaskRecord& t)
{
    QString text;
    auto add = [&text](const char* k, const QString& v) {
        text += key(k) + QLatin1Char('=') + oneLine(v) + QLatin1Char('\n');
    };
    add("Name", t.name);
    add("Program", t.program);
    add("Arguments", t.arguments);
    add("Frequency", QString::number(t.frequency));
    add("Start", FormatTaskDateTime(t.start));
    add("Interval", QString::number(t.interval));
    add("Weekday", QString::number(t.weekday));
    add("Author", t.author);
    add("State", QString::number(t.state));
    add("Registered", FormatTaskDateTime(t.registered));
    add("LastRun", FormatTaskDateTime(t.lastRun));
    add("NextRun", FormatTaskDateTime(t.nextRun));
    add("LastResult", QString::number(t.lastResult));
    return text.toUtf8();
}

// Returns false when a number is missing or malformed, or when the name is no valid task name.
// Missing texts and times are only left empty. The record may be half filled on failure, which is
// why readTask parses into a local one.
bool parse(const QByteArray& bytes, TaskRecord& t)
{
    QHash<QString, QString> v;
    // A key that appears twice keeps its last value, since inserting into the hash replaces the
    // earlier one.
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first '=' separates, so a value may hold more of them: "Arguments=a=b" gives
        // "a=b". Lines without a key, such as the empty piece after the last line end, are
        // skipped.
        if (eq > 0)
            v.insert(line.left(eq), line.mid(eq + 1));
    }
    bool ok = true;
    auto number = [&](const char* k, int fallback) {
        bool good = false;
        const int n = v.value(key(k)).toInt(&good);
        if (!good)
            ok = false;
        return good ? n : fallback;
    };
    t.name = v.value(key("Name"));
    t.program = v.value(key("Program"));
    t.arguments = v.value(key("Arguments"));
    t.frequency = number("Frequency", 0);
    t.start = ParseTaskDateTime(v.value(key("Start")));
    t.interval = number("Interval", 1);
    t.weekday = number("Weekday", 0);
    t.author = v.value(key("Author"));
    t.state = number("State", 0);
    t.registered = ParseTaskDateTime(v.value(key("Registered")));
    t.lastRun = ParseTaskDateTime(v.value(key("LastRun")));
    t.nextRun = ParseTaskDateTime(v.value(key("NextRun")));
    t.lastResult = number("LastResult", -1);
    // Numbers are checked for being numbers, not for their range; the code that uses frequency,
    // weekday and interval has to cope with odd values.
    return ok && TaskFiles::IsValidTaskName(t.name);
}

// A program path as one word of the shell that cron hands the line to.
QString shellQuoted(const QString& s)
{
    // Nothing is special between single quotes except the quote itself, so each one closes the
    // word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A program path as one argument of a desktop entry's Exec key.
QString desktopQuoted(const QString& s)
{
    QString q;
    // This escaping has to come before the doubling of backslashes below, which must also cover
    // the ones added here: '$' becomes \$ and then \\$, and a single backslash ends up as four.
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        q += c;
    }
    // In a desktop entry a backslash is itself escaped once more, and '%' starts a field code.
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    q.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    return platform::writePrivateFile(path, bytes);
}

// The Part's state and trigger texts, built in per language (0 en, 1 de, 2 fr, 3 ja, 4 es,
// 5 it, 6 nl).
int lang(int languageIndex) { return (languageIndex >= 0 && languageIndex < 7) ? languageIndex : 0; }

} // namespace

// Writes the local clock fields at fixed width, such as 2024-03-05T07:08:09, because
// ParseTaskDateTime reads them by position. Milliseconds and the time zone are not kept.
QString FormatTaskDateTime(const QDateTime& time)
{
    if (!time.isValid() || time.date().year() == 0)
        return QString();
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::asprintf("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

// Reads digits at fixed positions and does not look at the separators. An unreadable field counts
// as 0: for a month or day that makes the whole result invalid, while for the time it means zero,
// so "2024-03-05" alone is midnight of that day.
QDateTime ParseTaskDateTime(const QString& text)
{
    auto field = [&text](int from, int count) {
        bool ok = false;
        const int n = text.mid(from, count).toInt(&ok);
        return ok ? n : 0;
    };
    if (text.isEmpty())
        return QDateTime();
    const QDate date(field(0, 4), field(5, 2), field(8, 2));
    const QTime time(field(11, 2), field(14, 2), field(17, 2));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

CVTask::Places CVTask::defaultPlaces()
{
    Places p;
    p.storeFolder = platform::knownfolders::programDataFolder() + QLatin1Char('/')
                    + QLatin1String(kStoreFolderName);
    p.autostartFolder = platform::knownfolders::configHome() + QLatin1String("/autostart");
    // The due-task check that cron starts must find this store and the settings next to it.
    p.dataHome = platform::knownfolders::dataHome();
    p.configHome = platform::knownfolders::configHome();
    p.procFolder = QStringLiteral("/proc");
    // The program path is known only once the application object exists. Without it editorProgram
    // stays empty, and readCrontab then fails for a user who already has a crontab.
    if (QCoreApplication::instance())
        p.editorProgram = QCoreApplication::applicationFilePath();
    return p;
}

CVTask::CVTask(Places places, Clock clock) : m_places(std::move(places)), m_clock(std::move(clock)) {}

// A clock handed to the constructor replaces the system time, which makes the due times computed
// by CreateTask repeatable.
QDateTime CVTask::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// Files that are no readable task are passed over silently and so get no starter. The order by
// name also decides whose program updateStarters picks when it is given none.
QList<TaskRecord> CVTask::tasks() const
{
    QList<TaskRecord> list;
    const QDir dir(m_places.storeFolder);
    for (const QString& file : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        TaskRecord t;
        if (TaskFiles::IsValidTaskName(file) && readTask(file, t))
            list.append(t);
    }
    return list;
}

// The name inside the record must equal the file name, so a task file copied under another name is
// not taken for a second task. The caller's record is changed only on success.
bool CVTask::readTask(const QString& name, TaskRecord& task) const
{
    if (!TaskFiles::IsValidTaskName(name))
        return false;
    QFile file(m_places.storeFolder + QLatin1Char('/') + name);
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile() || info.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly))
        return false;
    TaskRecord t;
    if (!parse(file.readAll(), t) || t.name != name)
        return false;
    task = t;
    return true;
}

bool CVTask::writeTask(const TaskRecord& task) const
{
    if (!TaskFiles::IsValidTaskName(task.name))
        return false;
    if (!QDir().mkpath(m_places.storeFolder))
        return false;
    // Set at each write, so a folder that already existed with wider permissions is narrowed to
    // its owner as well.
    QFile::setPermissions(m_places.storeFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return writeFile(m_places.storeFolder + QLatin1Char('/') + task.name, serialize(task));
}

// Gives the first occurrence at or after the given moment, in which an exact match counts, or an
// invalid time when there is none. Log-on tasks fall to the default case, as they have no time of
// their own.
QDateTime CVTask::nextOccurrence(const TaskRecord& task, const QDateTime& after)
{
    const QDateTime& start = task.start;
    if (!start.isValid())
        return QDateTime();
    auto everyDays = [&after](const QDateTime& first, int step) {
        // A stored interval may be 0 or negative; going on would divide by zero or step without
        // ever reaching the wanted time.
        if (step < 1)
            return QDateTime();
        if (first >= after)
            return first;
        // Jump close, then step: the first occurrence not before `after`.
        const qint64 days = first.date().daysTo(after.date());
        // With a start on 1 January, a step of 7 and a moment on 20 January, 19 days have passed:
        // 19 / 7 * 7 - 7 = 7 lands on 8 January, and the loop goes on to 15 and 22 January. The
        // limit of 0 keeps a start less than one step back from moving before itself.
        QDateTime t = first.addDays(std::max<qint64>(0, (days / step) * step - step));
        while (t < after)
            t = t.addDays(step);
        return t;
    };
    switch (task.frequency) {
    case 1:
        return start >= after ? start : QDateTime();
    case 2:
        return everyDays(start, task.interval);
    case 3: {
        // The search below would never end for a weekday outside 0 to 6.
        if (task.weekday < 0 || task.weekday > 6)
            return QDateTime();
        QDate first = start.date();
        // Qt numbers Monday 1 to Sunday 7, and the remainder turns Sunday into 0 as the record has
        // it. A start on a Wednesday (3) with weekday 1 moves on five days to the next Monday.
        while (first.dayOfWeek() % 7 != task.weekday)
            first = first.addDays(1);
        return everyDays(QDateTime(first, start.time()), 7 * task.interval);
    }
    case 4: {
        const int day = start.date().day();
        QDate month(start.date().year(), start.date().month(), 1);
        if (after > start)
            month = QDate(after.date().year(), after.date().month(), 1).addMonths(-1);
        // The months tried are the one before the given moment, its own and the next. The day
        // comes from the start and is cut to the month's length each time: a start on 31 January
        // at 10:00, asked from noon on 28 February of a common year, passes 31 January and 28
        // February and gives 31 March.
        for (int i = 0; i < 3; ++i, month = month.addMonths(1)) {
            const QDateTime t(QDate(month.year(), month.month(), std::min(day, month.daysInMonth())),
                              start.time());
            if (t >= start && t >= after)
                return t;
        }
        return QDateTime();
    }
    default:
        return QDateTime();
    }
}

QString CVTask::stateText(int state, int languageIndex)
{
    switch (state) {
    case 1: return QStringLiteral("Disabled");
    case 2: return QStringLiteral("Queued");
    case 3: {
        static const char* const ready[7] = {"Ready", "Ready", "Prêt", "準備", "Lista", "Pronta", "Klaar"};
        return QString::fromUtf8(ready[lang(languageIndex)]);
    }
    case 4: return QStringLiteral("Running");
    default: return QStringLiteral("Unknown");
    }
}

QString CVTask::triggerText(const TaskRecord& task, int languageIndex)
{
    const int l = lang(languageIndex);
    const QDateTime& s = task.start;
    const int h = s.time().hour(), m = s.time().minute(), sec = s.time().second();
    const int D = s.date().day(), M = s.date().month(), Y = s.date().year();
    // asprintf takes its format as UTF-8, so the accented and Japanese texts can be passed through
    // it directly.
    auto fmt = [](const char* f, auto... a) { return QString::asprintf(f, a...); };
    switch (task.frequency) {
    case 1: {
        static const char* const once[7] = {
            " AT %.2d:%.2d:%.2d on %.2d/%.2d/%.4d ", " AT %.2d:%.2d:%.2d on %.2d/%.2d/%.4d ",
            " À %.2d:%.2d:%.2d sur %.2d/%.2d/%.4d ", " で %.2d:%.2d:%.2d の上 %.2d/%.2d/%.4d ",
            " EN %.2d:%.2d:%.2d en %.2d/%.2d/%.4d ", " A %.2d:%.2d:%.2d su %.2d/%.2d/%.4d ",
            " Bij %.2d:%.2d:%.2d op %.2d/%.2d/%.4d "};
        // The date is given month first in all languages: 5 March appears as 03/05.
        return fmt(once[l], h, m, sec, M, D, Y);
    }
    case 2:
        return task.interval == 1 ? fmt(" AT %.2d:%.2d:%.2d every day ", h, m, sec)
                                  : fmt(" AT %.2d:%.2d:%.2d every %d days ", h, m, sec, task.interval);
    case 3: {
        static const char* const days[7] = {" Sunday ", " Monday ", " Tuesday ", " Wednesday ",
                                            " Thursday ", " Friday ", " Saturday "};
        QString text = fmt(" AT %.2d:%.2d:%.2d every ", h, m, sec);
        // A stored weekday out of range leaves the day's name out instead of reading past the
        // table.
        if (task.weekday >= 0 && task.weekday <= 6)
            text += QLatin1String(days[task.weekday]);
        text += QLatin1String("every ");
        text += task.interval == 1 ? fmt("week, starting %d/%d/%d", M, D, Y)
                                   : fmt("%d weeks, starting %d/%d/%d", task.interval, M, D, Y);
        return text;
    }
    case 4: {
        static const char* const head[7] = {
            " AT %.2d:%.2d:%.2d on day ", " BEI %.2d:%.2d:%.2d am Tag ", " À %.2d:%.2d:%.2d le jour ",
            " で %.2d:%.2d:%.2d の上 日 ", " EN %.2d:%.2d:%.2d en el día ",
            " A %.2d:%.2d:%.2d Nel giorno ", " BIJ %.2d:%.2d:%.2d op dag "};
        static const char* const tail[7] = {" of Every Month ", " eines jeden Monats ", " de chaque mois ",
                                            " の 毎 月 ", " de cada mes ", "di ogni mese ",
                                            " van elke maand"};
        return fmt(head[l], h, m, sec) + fmt(" %d ", D)
               + QString::fromUtf8(tail[l]);
    }
    case 5: {
        static const char* const logon[7] = {" At Logon ", " Bei der Anmeldung ", " À la connexion ",
                                             " で ログオン", " Al iniciar sesión", "All'accesso ",
                                             "Bij aanmelden"};
        return QString::fromUtf8(logon[l]);
    }
    default:
        return QString();
    }
}

namespace {

// Five stars make cron run the line each minute. When a task is really due stands in its record,
// so a single line serves any number of tasks and intervals that cron cannot express.
constexpr const char* kCronEvery = "* * * * * ";

// Everything of our line before the quoted program: the schedule and the store's folders. Lines
// with the same head belong to the same store.
QByteArray cronHead(const QString& dataHome, const QString& configHome)
{
    // Assignments in front of a command set its environment in the shell; an empty folder is left
    // out. This text is also what mergeCrontab compares, so changing its form makes existing lines
    // look like those of another store.
    QByteArray head(kCronEvery);
    if (!dataHome.isEmpty())
        head += "XDG_DATA_HOME=" + QFile::encodeName(shellQuoted(dataHome)) + ' ';
    if (!configHome.isEmpty())
        head += "XDG_CONFIG_HOME=" + QFile::encodeName(shellQuoted(configHome)) + ' ';
    return head;
}

} // namespace

QByteArray CVTask::cronLine(const QString& program, const QString& dataHome, const QString& configHome)
{
    return cronHead(dataHome, configHome) + QFile::encodeName(shellQuoted(program)) + ' '
           + kDueCheckOption + kCronMark;
}

// Both ends are needed: a line the user has commented out still carries the mark but no longer
// begins with the schedule, and is left alone.
bool CVTask::isOurCronLine(const QByteArray& line)
{
    return line.startsWith(kCronEvery) && line.endsWith(kCronMark);
}

QByteArray CVTask::mergeCrontab(const QByteArray& crontab, const QString& program,
                                const QString& dataHome, const QString& configHome, bool want)
{
    // Lines of the same store have the same head, followed by the quoted program.
    const QByteArray head = cronHead(dataHome, configHome);
    // The check for the quote matters when both folders are empty: the head is then only the five
    // stars, which begin all our lines, and a line of another store goes on with "XDG_" instead of
    // a quote.
    auto sameStore = [&head](const QByteArray& line) {
        return isOurCronLine(line) && line.startsWith(head) && line.mid(head.size()).startsWith('\'');
    };
    const QByteArray ours = cronLine(program, dataHome, configHome);
    QList<QByteArray> lines = crontab.split('\n');
    // The text after the last line end is no line of its own.
    const bool endedLine = crontab.isEmpty() || crontab.endsWith('\n');
    // Splitting "a" and a line end gives "a" and an empty piece, and an empty table gives one
    // empty piece. That piece is dropped, or it would come back as an extra blank line.
    if (endedLine)
        lines.removeLast();
    QByteArray merged;
    bool placed = false;
    bool changed = false;
    for (const QByteArray& line : std::as_const(lines)) {
        if (!sameStore(line)) {
            merged += line + '\n';
            continue;
        }
        // Our line stays where it stood; a second line of this store goes.
        if (want && !placed) {
            merged += ours + '\n';
            placed = true;
            // A line that is already right does not count as a change, while one with another
            // program path is replaced where it stands.
            changed = changed || line != ours;
        } else {
            changed = true;
        }
    }
    if (want && !placed) {
        // cron ignores a last line without its line end, so the user's last line gets one.
        merged += ours + '\n';
        changed = true;
    }
    // Without a change the original bytes go back, even if their last line has no line end, so
    // updateStarters sees equal tables and writes nothing.
    return changed ? merged : crontab;
}

// An empty result means that a running daemon was found; otherwise the text says whether cron is
// missing or merely not running.
QString CVTask::cronDaemonProblem(const LanguageTexts& texts, const QString& procFolder)
{
    static constexpr const char* kDaemons[] = {"cron", "crond", "cronie", "fcron", "dcron"};
    const QDir proc(procFolder);
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
        // A process can end between the listing and this point; its file is then gone and it is
        // skipped.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        for (const char* daemon : kDaemons)
            if (name == daemon)
                return QString();
    }
    bool installed = false;
    // The folders are named because the sbin ones are often not in a user's PATH, where the search
    // would otherwise look.
    for (const char* daemon : kDaemons)
        installed = installed
                    || !QStandardPaths::findExecutable(QString::fromLatin1(daemon),
                                                       {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                        QStringLiteral("/usr/bin"), QStringLiteral("/bin")})
                            .isEmpty();
    return texts.text(installed ? ids::kCronNotRunning : ids::kCronNotInstalled);
}

bool CVTask::readCrontab(QByteArray& bytes) const
{
    QStringList user;
    if (!m_places.crontabUser.isEmpty())
        user << QStringLiteral("-u") << m_places.crontabUser;
    // "crontab -l" says whether there is a table; a user without one has an empty one.
    QProcess list;
    list.start(m_places.crontabProgram, user + QStringList{QStringLiteral("-l")});
    if (!list.waitForStarted(kCrontabTimeoutMs) || !list.waitForFinished(kCrontabTimeoutMs)
        || list.exitStatus() != QProcess::NormalExit)
        return false;
    if (list.exitCode() != 0) {
        // Only this message counts as an empty table. Taking any other failure for one would make
        // the later write replace the user's lines with ours alone.
        if (list.readAllStandardError().contains("no crontab")) {
            bytes.clear();
            return true;
        }
        return false;
    }
    // Its output is no copy of the bytes, though: a CR in a line comes out as "\r". "crontab -e"
    // hands the editor the table as it is; this program, as the editor, copies it out unchanged.
    if (m_places.editorProgram.isEmpty())
        return false;
    // The folder and the copy in it are removed when this function returns, so the bytes have to
    // be read before that.
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString copy = folder.filePath(QStringLiteral("crontab"));
    // crontab hands this text to a shell and adds the name of its temporary file, which reaches
    // CopyCrontabForEditor as the edited file.
    const QString editor = shellQuoted(m_places.editorProgram) + QLatin1Char(' ') + QLatin1String(kCrontabCopyOption);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables are set because either may name the user's own editor, which would otherwise
    // open and wait for input.
    env.insert(QStringLiteral("VISUAL"), editor);
    env.insert(QStringLiteral("EDITOR"), editor);
    env.insert(QLatin1String(kCrontabCopyVariable), copy);
    QProcess edit;
    edit.setProcessEnvironment(env);
    edit.start(m_places.crontabProgram, user + QStringList{QStringLiteral("-e")});
    if (!edit.waitForStarted(kCrontabTimeoutMs))
        return false;
    // With its input closed, a question from crontab meets the end of input instead of waiting for
    // an answer.
    edit.closeWriteChannel();
    if (!edit.waitForFinished(kCrontabTimeoutMs) || edit.exitStatus() != QProcess::NormalExit
        || edit.exitCode() != 0)
        return false;
    // The copy exists only if the editor step really ran, so an exit code of 0 alone is not taken
    // as success.
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

// Runs in the process that crontab starts as its editor and returns 0 on success, 1 on failure.
// The edited file is only read, so crontab finds it unchanged and installs nothing.
int CVTask::CopyCrontabForEditor(const QString& editedFile)
{
    const QString copy = qEnvironmentVariable(kCrontabCopyVariable);
    QFile in(editedFile);
    QFile out(copy);
    // The output is opened last and must not exist yet, so no file is created when the input
    // cannot be read and none is overwritten.
    if (copy.isEmpty() || !in.open(QIODevice::ReadOnly)
        || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return 1;
    const QByteArray bytes = in.readAll();
    return out.write(bytes) == bytes.size() && out.flush() ? 0 : 1;
}

// Replaces the user's whole table, so the bytes must be the complete merged text and never just
// our line.
bool CVTask::writeCrontab(const QByteArray& bytes) const
{
    QStringList args;
    if (!m_places.crontabUser.isEmpty())
        args << QStringLiteral("-u") << m_places.crontabUser;
    args << QStringLiteral("-");
    QProcess p;
    p.start(m_places.crontabProgram, args);
    if (!p.waitForStarted(kCrontabTimeoutMs))
        return false;
    p.write(bytes);
    // crontab reads its input to the end; without this it would wait for more until the timeout.
    p.closeWriteChannel();
    return p.waitForFinished(kCrontabTimeoutMs) && p.exitStatus() == QProcess::NormalExit
           && p.exitCode() == 0;
}

// Brings both starters in line with the stored tasks. A given program is used for both kinds; an
// empty one means the program of the first stored task of each kind. When the crontab step fails,
// the autostart entry is not touched.
bool CVTask::updateStarters(const QString& program)
{
    bool timed = false;
    bool logon = false;
    QString logonProgram = program;
    QString timedProgram = program;
    for (const TaskRecord& t : tasks()) {
        if (t.frequency == 5) {
            logon = true;
            if (logonProgram.isEmpty())
                logonProgram = t.program;
        } else {
            timed = true;
            if (timedProgram.isEmpty())
                timedProgram = t.program;
        }
    }
    QByteArray crontab;
    // Needed even when no timed task is left, since a line from earlier then has to be taken out.
    if (!readCrontab(crontab))
        return false;
    const QByteArray merged =
        mergeCrontab(crontab, timedProgram, m_places.dataHome, m_places.configHome, timed);
    if (merged != crontab && !writeCrontab(merged))
        return false;

    const QString entry = m_places.autostartFolder + QLatin1Char('/') + QLatin1String(kAutostartFileName);
    // With no log-on task left, an entry that is already absent counts as success.
    if (!logon)
        return !QFileInfo::exists(entry) || QFile::remove(entry);
    const QString text = QLatin1String("[Desktop Entry]\nType=Application\nName=Vantrell File Eraser\n"
                                       "NoDisplay=true\nExec=")
                         + desktopQuoted(logonProgram) + QLatin1Char(' ') + QLatin1String(kLogonOption)
                         + QLatin1Char('\n');
    return QDir().mkpath(m_places.autostartFolder) && writeFile(entry, text.toUtf8());
}

// The last problem is filled only by the cron check; other refusals return false and leave it
// empty.
bool CVTask::CreateTask(const QString& name)
{
    m_strLastProblem.clear();
    if (!TaskFiles::IsValidTaskName(name))
        return false;
    // A timed task is started by cron: without a cron daemon it would never run.
    if (m_nFrequency != 5 && !m_places.procFolder.isEmpty()) {
        m_strLastProblem = cronDaemonProblem(m_texts, m_places.procFolder);
        if (!m_strLastProblem.isEmpty())
            return false;
    }
    // A task registered again replaces the old one.
    TaskRecord old;
    // Read before the new record overwrites the file, so that a failed registration can put it
    // back.
    const bool hadOld = readTask(name, old);
    // All values are checked before anything is written, so a refusal here leaves the store and
    // the starters as they were.
    if (m_nFrequency < 1 || m_nFrequency > 5 || !m_stStart.isValid() || m_strExePath.isEmpty()
        || ((m_nFrequency == 2 || m_nFrequency == 3) && m_wInterval < 1)
        || (m_nFrequency == 3 && (m_nWeekday < 0 || m_nWeekday > 6)))
        return false;
    // Starts from a fresh record: the last run and result of a replaced task are not carried over.
    TaskRecord t;
    t.name = name;
    t.program = m_strExePath;
    t.arguments = m_strArguments;
    t.frequency = m_nFrequency;
    t.start = m_stStart;
    t.interval = m_wInterval;
    t.weekday = m_nWeekday;
    t.author = m_strAuthor;
    t.state = 3;
    // Also the earliest moment for the next run of a repeating task: a daily start of 1 March
    // 08:00 registered on 10 March at 09:00 is next due on 11 March at 08:00, while its start
    // stays 1 March.
    t.registered = now();
    // A start boundary in the past: a once task is still due (the next check starts it when the
    // boundary is less than a day old); a repeating task starts at its next time from now on.
    t.nextRun = t.frequency == 1 ? t.start
                                 : nextOccurrence(t, std::max(t.start, t.registered));
    if (!writeTask(t))
        return false;
    if (!updateStarters(m_strExePath)) {
        // A task that nothing would start is not registered.
        if (hadOld)
            writeTask(old);
        else
            QFile::remove(m_places.storeFolder + QLatin1Char('/') + name);
        // The crontab may already have been changed when the autostart step failed. The empty
        // program makes the starters follow the tasks still stored, not the one just refused.
        updateStarters(QString());
        return false;
    }
    return true;
}

// The record goes first because updateStarters counts what is stored. A task that is already gone
// is no error, so the call can be repeated when only the starters failed.
bool CVTask::DeleteTask(const QString& name)
{
    if (TaskFiles::IsValidTaskName(name)) {
        const QString path = m_places.storeFolder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return false;
    }
    return updateStarters(QString());
}

bool CVTask::QueryTask(const QString& name, QString& state, QString& trigger, QDateTime& nextRun,
                       QDateTime& lastRun, QString& author, int languageIndex)
{
    TaskRecord t;
    if (!readTask(name, t))
        return false;
    state = stateText(t.state, languageIndex);
    trigger = triggerText(t, languageIndex);
    // A time that is not set leaves the caller's variable as it was, so the caller should give
    // both times a value beforehand.
    if (t.nextRun.isValid())
        nextRun = t.nextRun;
    if (t.lastRun.isValid())
        lastRun = t.lastRun;
    author = t.author;
    return true;
}

// An invalid name is reported as not free. The comparison is exact, so names that differ only in
// case are different tasks.
bool CVTask::IsNameFree(const QString& name)
{
    if (!TaskFiles::IsValidTaskName(name))
        return false;
    for (const TaskRecord& t : tasks())
        if (t.name == name)
            return false;
    return true;
}

bool IsScheduledTaskNameFree(const QString& name)
{
    return CVTask().IsNameFree(name);
}
