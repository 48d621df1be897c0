#pragma once
// Erases registry traces: one job is a root key and a key path whose ending says what to do.
//   key\value\#   blank the value (REG_SZ holding one blank)
//   key\*         delete the key with its subkeys and values
//   key\value     delete the value
// Every value or key that goes away is counted, reported as a result line ("Successful") and a
// progress record. The changes of one job are collected first and stored together with one write
// of the hive; the lines follow once they are stored. A key that cannot be opened is passed over,
// and a job whose changes could not be stored in the emulated registry reports nothing.
//
// The keys are those of this desktop's emulated registry (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// and HKEY_USERS\<the acting user's SID>), or, when an installation is given, those of that
// Windows installation's hives. A job the eraser cannot carry out for a reason the user should
// know fails: a root it does not know, a hive it must not write (a dirty Windows hive, whose log
// files hold changes that a write would lose), a hive that could not be written. Such a job gets
// a "Failed" line and its reason in the log; nothing else here writes the log.

#include "engine/EraseReporter.h"
#include "engine/WorkerMessages.h"
#include "platform/InstallationView.h"
#include "platform/Registry.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class RegistryTraceEraser
{
public:
    // Values of the predefined root keys as the trace catalogue stores them in a job.
    static constexpr uint32_t kHkeyCurrentUser = 0x80000001u;
    static constexpr uint32_t kHkeyLocalMachine = 0x80000002u;
    static constexpr uint32_t kHkeyUsers = 0x80000003u;

    // reporter receives the lines and progress records; run holds the run's counters; stop is
    // the run's stop flag; installation, when given, is the Windows installation whose hives the
    // jobs name (else the jobs name this desktop's emulated registry).
    RegistryTraceEraser(IEraseReporter& reporter, RunState& run, const std::atomic<int>& stop,
                        platform::InstallationView* installation = nullptr);

    // One registry job; root is the job's root-key value. Returns 1, or 0 when the job failed.
    int EraseRegistryTraces(uint32_t root, const QString& path);
    // mode 0 blanks the named value, 1 deletes every value of the key, 2 deletes the named value.
    int EraseRegistryValues(uint32_t root, const QString& keyPath, const QString& valueName, int mode);
    // Deletes the subkeys (last first, each tree deepest first), then the values, then the key.
    int DeleteRegistryKeyTree(uint32_t root, const QString& keyPath);

    static std::optional<platform::registry::Root> rootOf(uint32_t root);

private:
    // The changes of one job and the lines that report them, in the order they were decided.
    struct Pending
    {
        uint32_t root = 0;
        platform::registry::Batch batch;
        struct Line { QString name; bool isKey; };
        std::vector<Line> lines;
        QSet<QString> deletedKeys; // case-folded paths of keys deleted by the batch
    };
    // Runs work with the job's changes collected in one batch (or in the batch of the job that is
    // already being collected), then stores them and reports them.
    template<typename Work> void collect(uint32_t root, const QString& keyPath, Work work);
    // Whether the job may start on root's key; a job that may not has failed with its reason.
    bool startable(uint32_t root, const QString& keyPath, const QString& displayName);
    // The store's answers: the emulated registry or the installation's hives.
    bool storedKeyExists(uint32_t root, const QString& keyPath) const;
    QStringList storedSubkeyNames(uint32_t root, const QString& keyPath) const;
    QStringList storedValueNames(uint32_t root, const QString& keyPath) const;
    bool store(uint32_t root, const platform::registry::Batch& batch, QString* reason);
    // The hive as it will be after the collected changes.
    bool keyExists(uint32_t root, const QString& keyPath) const;
    QStringList subkeyNames(uint32_t root, const QString& keyPath) const;
    // Deletes one key that has no subkeys (the registry refuses to delete a key that has some).
    bool deleteLeafKey(uint32_t root, const QString& keyPath);
    void fail(const QString& displayName, const QString& reason);
    void reportValue(const QString& displayName, int32_t opClock);
    void reportKey(const QString& keyPath, int32_t opClock);
    void sendProgress(const QString& displayName, int32_t opClock);

    IEraseReporter& m_reporter;
    RunState& m_run;
    const std::atomic<int>& m_stop;
    QString m_strSuccess;
    std::unique_ptr<Pending> m_pending;
    platform::InstallationView* m_installation = nullptr;
    bool m_failed = false;
};
