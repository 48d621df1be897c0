#pragma once
// The scheduled-task back end: our own task store, started by cron.
//
// Each task is one definition file in the task store ($XDG_DATA_HOME/Vantrell/VTTaskStore/,
// one file per task, named after the task). One line in the user's crontab runs the program's
// due-task check every minute (DueTaskCheck); the check starts each due task as
// "vantrell '$VTFST-<name>'" and records its last run and result in the definition. A task that
// runs at log on is started by an XDG autostart entry instead (the program waits 30 seconds
// after log on, then starts every such task).
//
// The crontab line holds the program path, a fixed argument and the data and configuration
// folders of the session that made the task (cron starts with the account's default folders, so
// a store below other folders would never be checked); each task store has its own line. The
// crontab is read and written as bytes with "crontab -l" / "crontab -", and every line that is
// not this store's is kept byte for byte. The autostart entry holds the program and a fixed
// argument.
//
// Triggers (nextOccurrence):
//  - once: the start boundary;
//  - daily: the start boundary, then every m_wInterval days;
//  - weekly: the first m_nWeekday on or after the start date, at the start time, then every
//    m_wInterval weeks;
//  - monthly: the start boundary's day of every month at its time; a month that has no such day
//    (the 31st in a 30-day month, the 30th in February) runs on its last day, so that no month
//    goes without its erasure;
//  - at log on: not a timed trigger.

#include "app/StringTable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The boundary text "YYYY-MM-DDThh:mm:ss" (local time); an invalid time gives the empty text.
QString FormatTaskDateTime(const QDateTime& time);
// Reads the fixed positions of a boundary text; a field that does not parse is 0, which gives
// an invalid time, as does the empty text.
QDateTime ParseTaskDateTime(const QString& text);

// One registered task, as the store keeps it.
struct TaskRecord
{
    QString name;
    QString program;
    QString arguments;
    int frequency = 0;          // 1 once, 2 daily, 3 weekly, 4 monthly, 5 at log on
    QDateTime start;
    int interval = 1;           // days (daily) or weeks (weekly)
    int weekday = 0;            // 0 Sunday ... 6 Saturday
    QString author;
    int state = 3;              // 1 disabled, 2 queued, 3 ready, 4 running
    QDateTime registered;
    QDateTime lastRun;
    QDateTime nextRun;          // invalid: no further timed run
    int lastResult = -1;        // exit status of the last run; -1 none yet
};

class CVTaskBase
{
public:
    virtual ~CVTaskBase() = default;
    virtual bool DeleteTask(const QString& name) = 0;
    virtual bool CreateTask(const QString& name) = 0;
    virtual bool QueryTask(const QString& name, QString& state, QString& trigger, QDateTime& nextRun,
                           QDateTime& lastRun, QString& author, int languageIndex) = 0;
    virtual bool IsNameFree(const QString& name) = 0;

    // The definition of the task to be registered next.
    QDateTime m_stStart;
    int m_nFrequency = 0;
    QString m_strExePath;
    QString m_strArguments;
    QString m_strAuthor;
    uint16_t m_wInterval = 1;
    int m_nWeekday = 0;

    // Why the last CreateTask failed, when the user can act on it (text in the language of
    // m_texts, which the windows set to theirs); empty otherwise.
    QString m_strLastProblem;
    LanguageTexts m_texts = LanguageTexts::system();
};

class CVTask : public CVTaskBase
{
public:
    using Clock = std::function<QDateTime()>;

    // Where the task store and its starters live; tests give their own.
    struct Places
    {
        QString storeFolder;        // the task store
        QString autostartFolder;    // the XDG autostart folder
        QString crontabUser;        // empty: the running user's crontab; else "crontab -u <user>"
        QString crontabProgram = QStringLiteral("crontab");
        // XDG_DATA_HOME and XDG_CONFIG_HOME for the crontab line (absolute); empty: left out.
        QString dataHome;
        QString configHome;
        // Where the running processes are listed, to see that a cron daemon runs before a timed
        // task is registered; empty: not looked at.
        QString procFolder;
        // This program, which "crontab -e" runs as its editor to copy the table out as it is
        // ("crontab -l" shows a CR inside a line as the two characters "\r").
        QString editorProgram;
    };
    static Places defaultPlaces();

    static constexpr const char* kDueCheckOption = "--run-due-tasks";
    static constexpr const char* kLogonOption = "--run-logon-tasks";
    static constexpr const char* kAutostartFileName = "vantrell-scheduled-tasks.desktop";
    // The editor mode of "crontab -e": copies the file it is given, unchanged, to the file that
    // kCrontabCopyVariable names.
    static constexpr const char* kCrontabCopyOption = "--copy-crontab";
    static constexpr const char* kCrontabCopyVariable = "VANTRELL_CRONTAB_COPY";
    static int CopyCrontabForEditor(const QString& editedFile);

    explicit CVTask(Places places = defaultPlaces(), Clock clock = {});

    bool DeleteTask(const QString& name) override;
    bool CreateTask(const QString& name) override;
    bool QueryTask(const QString& name, QString& state, QString& trigger, QDateTime& nextRun,
                   QDateTime& lastRun, QString& author, int languageIndex) override;
    bool IsNameFree(const QString& name) override;

    // The store: every task, the one of a name, writing one back.
    QList<TaskRecord> tasks() const;
    bool readTask(const QString& name, TaskRecord& task) const;
    bool writeTask(const TaskRecord& task) const;

    // The first time of the trigger at or after `after` (minutes, seconds as the start boundary
    // says); invalid when the trigger has no further timed run.
    static QDateTime nextOccurrence(const TaskRecord& task, const QDateTime& after);
    // The trigger text of QueryTask in a language (0 English ... 6 Dutch).
    static QString triggerText(const TaskRecord& task, int languageIndex);
    static QString stateText(int state, int languageIndex);

    // The crontab line of a program and a store's folders (each left out when empty).
    static QByteArray cronLine(const QString& program, const QString& dataHome = QString(),
                               const QString& configHome = QString());
    static bool isOurCronLine(const QByteArray& line);
    // The line of program and a store's folders merged into a crontab, or with want false
    // removed from it: the line of the same store (same folders) is replaced in place or
    // removed; every other line, the lines of other stores among them, is kept byte for byte.
    static QByteArray mergeCrontab(const QByteArray& crontab, const QString& program,
                                   const QString& dataHome, const QString& configHome, bool want);

    // Why a timed task would never start: no cron daemon installed, or none running (the text
    // says how to start one, in the language of texts); empty when one runs. procFolder: where
    // the processes are listed.
    static QString cronDaemonProblem(const LanguageTexts& texts,
                                     const QString& procFolder = QStringLiteral("/proc"));

    QDateTime now() const;
    const Places& places() const { return m_places; }

private:
    // Brings the crontab line and the autostart entry in line with the store.
    bool updateStarters(const QString& program);
    bool readCrontab(QByteArray& bytes) const;
    bool writeCrontab(const QByteArray& bytes) const;

    Places m_places;
    Clock m_clock;
};

// IsNameFree without an object, on the default store.
bool IsScheduledTaskNameFree(const QString& name);
