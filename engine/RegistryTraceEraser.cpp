/*
 * Erases registry values and whole key trees named by a trace path, in an installation view when
 * one was given and in the emulated registry otherwise. The form of the path selects the
 * operation, and the lookups then find what really exists. Changes are first gathered in
 * m_pending, which exists only while the outermost job is collecting; nested calls add to it, and
 * key lookups hide the keys it already deletes. One commit then stores the batch, and result lines
 * go out only after it succeeds. Failures passed to fail() set m_failed, which decides the result
 * of EraseRegistryTraces.
 */
#include "engine/RegistryTraceEraser.h"

#include "app/ErrorReasons.h"
#include "app/StringIds.h"
#include "engine/FileEraser.h"

namespace reg = platform::registry;

namespace {


// Splits at the last backslash; without one the key path is empty (the root key itself).
void splitValuePath(const QString& path, QString& keyPath, QString& valueName)
{
    // "Software\App\Last" gives the key "Software\App" and the value "Last"; a path that ends in a
    // backslash gives an empty value name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0) {
        keyPath.clear();
        valueName = path;
    } else {
        keyPath = path.left(slash);
        valueName = path.mid(slash + 1);
    }
}

// A key path as the registry compares it: without empty parts, case-folded.
QString keyIdentity(const QString& keyPath)
{
    // "Software\\App\" and "software\app" both become "software\app". Every insertion into
    // deletedKeys and every lookup there must use this form, or a key spelled differently would
    // still seem to exist.
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\')).toCaseFolded();
}

QString displayName(const QString& keyPath, const QString& valueName)
{
    return keyPath + QLatin1Char('\\') + valueName;
}

std::optional<platform::RegRoot> installationRoot(uint32_t root)
{
    switch (root) {
    case RegistryTraceEraser::kHkeyCurrentUser:
        return platform::RegRoot::CurrentUser;
    case RegistryTraceEraser::kHkeyLocalMachine:
        return platform::RegRoot::LocalMachine;
    case RegistryTraceEraser::kHkeyUsers:
        return platform::RegRoot::Users;
    default:
        // HKEY_CLASSES_ROOT merges two hives: a trace names the user's or the machine's key.
        return std::nullopt;
    }
}

} // namespace

RegistryTraceEraser::RegistryTraceEraser(IEraseReporter& reporter, RunState& run,
                                         const std::atomic<int>& stop,
                                         platform::InstallationView* installation)
    : m_reporter(reporter), m_run(run), m_stop(stop), m_strSuccess(reporter.text(ids::kSuccessful)),
      m_installation(installation)
{
}

std::optional<reg::Root> RegistryTraceEraser::rootOf(uint32_t root)
{
    switch (root) {
    case kHkeyCurrentUser:
        return reg::Root::CurrentUser;
    case kHkeyLocalMachine:
        return reg::Root::LocalMachine;
    case kHkeyUsers:
        return reg::Root::Users;
    default:
        return std::nullopt;   // no hive of ours stands for it
    }
}

// Returns 0 only when fail() ran during this call. A key or value that does not exist, or a stop,
// still gives 1.
int RegistryTraceEraser::EraseRegistryTraces(uint32_t root, const QString& path)
{
    m_failed = false;
    const bool known = m_installation ? installationRoot(root).has_value() : rootOf(root).has_value();
    if (!known) {
        // The root is shown as eight hexadecimal digits: 26 becomes 0000001a.
        fail(path, m_reporter.text(ids::kRegistryUnknownRoot).arg(root, 8, 16, QLatin1Char('0')));
        return 0;
    }
    QString keyPath;
    QString valueName;
    // "Software\App\Last\#" loses its last two characters and is then split into key and value;
    // mode 0 keeps the value and overwrites its data with a single space.
    if (path.endsWith(QLatin1String("\\#"))) {
        splitValuePath(path.chopped(2), keyPath, valueName);
        EraseRegistryValues(root, keyPath, valueName, 0);
    } else if (path.endsWith(QLatin1String("\\*"))) {
        // "Software\App\*" removes the key "Software\App" itself too, not only what lies below it.
        DeleteRegistryKeyTree(root, path.chopped(2));
    } else {
        splitValuePath(path, keyPath, valueName);
        EraseRegistryValues(root, keyPath, valueName, 2);
    }
    return m_failed ? 0 : 1;
}

// The stored... lookups see only what is committed. keyExists and subkeyNames add the pending
// deletions on top.
bool RegistryTraceEraser::storedKeyExists(uint32_t root, const QString& keyPath) const
{
    if (m_installation) {
        const auto r = installationRoot(root);
        return r && m_installation->keyExists(*r, keyPath);
    }
    const auto r = rootOf(root);
    return r && reg::keyExists(*r, keyPath);
}

QStringList RegistryTraceEraser::storedSubkeyNames(uint32_t root, const QString& keyPath) const
{
    if (m_installation) {
        const auto r = installationRoot(root);
        return r ? m_installation->subkeyNames(*r, keyPath) : QStringList();
    }
    const auto r = rootOf(root);
    return r ? reg::subkeyNames(*r, keyPath) : QStringList();
}

QStringList RegistryTraceEraser::storedValueNames(uint32_t root, const QString& keyPath) const
{
    QStringList names;
    if (m_installation) {
        if (const auto r = installationRoot(root))
            for (const platform::RegValue& v : m_installation->values(*r, keyPath))
                names.append(v.name);
    } else if (const auto r = rootOf(root)) {
        for (const reg::Value& v : reg::values(*r, keyPath))
            names.append(v.name);
    }
    return names;
}

// Only the installation branch is handed reason; with the emulated registry it stays as the caller
// set it.
bool RegistryTraceEraser::store(uint32_t root, const reg::Batch& batch, QString* reason)
{
    if (m_installation) {
        const auto r = installationRoot(root);
        return r && m_installation->commitRegistry(*r, batch, platform::RegView::Default32, reason);
    }
    // The emulated registry: a hive that could not be written reports nothing.
    const auto r = rootOf(root);
    return r && reg::commit(*r, batch) == reg::Success;
}

// Asks before collecting whether the hive can be written, so that an unwritable one fails with a
// single line under name. Inside a running job the outermost call has already asked.
bool RegistryTraceEraser::startable(uint32_t root, const QString& keyPath, const QString& name)
{
    if (m_pending || !m_installation)
        return true;
    const auto r = installationRoot(root);
    if (r && m_installation->registryWritable(*r, keyPath))
        return true;
    // A hive on a read-only mount is not dirty: the reason says what stands in the way.
    const QString error = r ? m_installation->registryWriteError(*r, keyPath) : QString();
    fail(name, error.isEmpty() ? m_reporter.text(ids::kRegistryDirtyHive)
                               : m_reporter.text(ids::kRegistryNotStored).arg(error));
    return false;
}

template<typename Work>
void RegistryTraceEraser::collect(uint32_t root, const QString& keyPath, Work work)
{
    if (m_pending) {   // part of a job that is already being collected
        work();
        return;
    }
    m_pending = std::make_unique<Pending>();
    m_pending->root = root;
    // Taken before the work, so the time shown with each item covers collecting and storing.
    const int32_t opClock = RunClock();
    work();
    // The move leaves m_pending null, which marks the job as over. Otherwise the next call would
    // count as nested, and its changes would never be committed.
    const std::unique_ptr<Pending> done = std::move(m_pending);
    // Happens when the named value is absent or a stop came before the first change; this is no
    // failure.
    if (done->batch.isEmpty())
        return;
    // Nothing is reported before it is stored.
    QString reason;
    if (!store(root, done->batch, &reason)) {
        if (m_installation)
            fail(keyPath, m_reporter.text(ids::kRegistryNotStored).arg(reason));
        return;
    }
    for (const Pending::Line& line : done->lines) {
        ++m_run.llItemsDone;
        if (line.isKey)
            reportKey(line.name, opClock);
        else
            reportValue(line.name, opClock);
    }
}

bool RegistryTraceEraser::keyExists(uint32_t root, const QString& keyPath) const
{
    if (m_pending) {
        // A key is gone with any of its parents.
        const QString folded = keyIdentity(keyPath);
        // For "a\b\c" this tests "a\b\c", "a\b" and "a". The loop must end at 0, because a search
        // start of -1 means the last character to lastIndexOf.
        for (qsizetype at = folded.size(); at > 0; at = folded.lastIndexOf(QLatin1Char('\\'), at - 1))
            if (m_pending->deletedKeys.contains(folded.left(at)))
                return false;
    }
    return storedKeyExists(root, keyPath);
}

QStringList RegistryTraceEraser::subkeyNames(uint32_t root, const QString& keyPath) const
{
    QStringList names = storedSubkeyNames(root, keyPath);
    if (m_pending) {
        // For the root key the prefix is a lone backslash; keyIdentity drops the empty part, so
        // "\App" matches "App".
        const QString prefix = keyPath + QLatin1Char('\\');
        names.removeIf([&](const QString& name) {
            return m_pending->deletedKeys.contains(keyIdentity(prefix + name));
        });
    }
    return names;
}

// Mode 0 blanks the named value, 2 deletes it and 1 deletes all values of the key, ignoring
// valueName. The result is always 1; failures show only in m_failed.
int RegistryTraceEraser::EraseRegistryValues(uint32_t root, const QString& keyPath,
                                             const QString& valueName, int mode)
{
    // Existence is tested first, so a missing key in an unwritable hive is not reported as a
    // failure.
    if (!keyExists(root, keyPath)
        || !startable(root, keyPath, mode == 1 ? keyPath : displayName(keyPath, valueName)))
        return 1;

    collect(root, keyPath, [&] {
        // The values are enumerated from a snapshot taken before any of them is deleted.
        const QStringList names = storedValueNames(root, keyPath);
        auto erase = [&](const QString& name, bool blank) {
            if (blank)
                m_pending->batch.setValue(keyPath, reg::Value::fromString(name, QStringLiteral(" ")));
            else
                m_pending->batch.deleteValue(keyPath, name);
            m_pending->lines.push_back({displayName(keyPath, name), false});
        };
        for (const QString& name : names) {
            // A stop ends the enumeration once a value has been read.
            if (m_stop.load() == 1)
                return;
            switch (mode) {
            case 0:
            case 2:
                if (name == valueName) {   // exact, case-sensitive
                    erase(name, mode == 0);
                    return;
                }
                break;
            case 1:
                erase(name, false);
                break;
            default:
                return;
            }
        }
    });
    return 1;
}

// Works from the deepest keys upwards, since deleteLeafKey refuses a key that still has subkeys.
// With subkeys A and B\C listed in that order, C goes first, then B, A and finally the key itself.
int RegistryTraceEraser::DeleteRegistryKeyTree(uint32_t root, const QString& keyPath)
{
    if (!keyExists(root, keyPath) || !startable(root, keyPath, keyPath))
        return 1;

    collect(root, keyPath, [&] {
        const QStringList subkeys = subkeyNames(root, keyPath);
        for (qsizetype i = subkeys.size() - 1; i >= 0 && m_stop.load() == 0; --i) {
            const QString& name = subkeys.at(i);
            // Registry key names hold at most 255 characters. A skipped subkey stays listed, so
            // the keys above it stay as well, though their values are still erased.
            if (name.size() > 255)
                continue;
            const QString child = keyPath.isEmpty() ? name : keyPath + QLatin1Char('\\') + name;
            // A subkey without subkeys goes whole, with one result line and none for its values.
            // Otherwise the recursion lists its values one by one.
            if (!deleteLeafKey(root, child)) {
                DeleteRegistryKeyTree(root, child);
                deleteLeafKey(root, child);
            }
        }

        // The key's own values and the key itself go also after a stopped subkey loop.
        EraseRegistryValues(root, keyPath, QString(), 1);
        // An empty path is the root key, which is emptied but never deleted.
        if (!keyPath.isEmpty())
            deleteLeafKey(root, keyPath);
    });
    return 1;
}

// Only records the deletion, so it must run inside collect, where m_pending is set. Entering the
// key in deletedKeys is what lets its parent pass as a leaf later in the same job, before anything
// is stored.
bool RegistryTraceEraser::deleteLeafKey(uint32_t root, const QString& keyPath)
{
    if (!keyExists(root, keyPath) || !subkeyNames(root, keyPath).isEmpty())
        return false;
    m_pending->batch.deleteKey(keyPath);
    m_pending->deletedKeys.insert(keyIdentity(keyPath));
    m_pending->lines.push_back({keyPath, true});
    return true;
}

void RegistryTraceEraser::fail(const QString& name, const QString& reason)
{
    m_failed = true;
    // The log entry first: the failed line takes its reason from it.
    m_reporter.writeLog(ErrorReasons::composeLogText(m_reporter.text(ids::kRegistryKeyLabel), name,
                                                     m_reporter.text(ids::kErasingFailed), reason));
    m_reporter.sendResultLine(name, 0, m_run.llBytesDone, m_reporter.text(ids::kFailed));
}

void RegistryTraceEraser::sendProgress(const QString& name, int32_t opClock)
{
    const int32_t now = RunClock();
    m_reporter.sendProgress(m_run.llItemsDone, m_run.llBytesDone, m_run.llTotalBytes,
                            m_run.nStartClock, now, FormatSpeed(opClock, now, 0), name, 0, 0);
}

// collect has already raised llItemsDone, so the progress sent here includes this item.
void RegistryTraceEraser::reportValue(const QString& name, int32_t opClock)
{
    sendProgress(name, opClock);
    m_reporter.sendResultLine(name, 0, m_run.llBytesDone, m_strSuccess);
}

void RegistryTraceEraser::reportKey(const QString& keyPath, int32_t opClock)
{
    sendProgress(keyPath, opClock);
    m_reporter.sendResultLine(keyPath, m_run.llTotalBytes, m_run.llBytesDone, m_strSuccess);
}
