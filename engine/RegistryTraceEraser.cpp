#include "engine/RegistryTraceEraser.h"

#include "app/StringIds.h"
#include "engine/FileEraser.h"

namespace reg = platform::registry;

namespace {

// Splits at the last backslash; without one the key path is empty (the root key itself).
void splitValuePath(const QString& path, QString& keyPath, QString& valueName)
{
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
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\')).toCaseFolded();
}

QString displayName(const QString& keyPath, const QString& valueName)
{
    return keyPath + QLatin1Char('\\') + valueName;
}

} // namespace

RegistryTraceEraser::RegistryTraceEraser(IEraseReporter& reporter, RunState& run,
                                         const std::atomic<int>& stop)
    : m_reporter(reporter), m_run(run), m_stop(stop), m_strSuccess(reporter.text(ids::kSuccessful))
{
}

std::optional<reg::Root> RegistryTraceEraser::rootOf(uint32_t root)
{
    switch (root) {
    case kHkeyCurrentUser:
        return reg::Root::CurrentUser;
    case kHkeyLocalMachine:
        return reg::Root::LocalMachine;
    default:
        return std::nullopt;   // no hive of ours stands for it: the key cannot be opened
    }
}

int RegistryTraceEraser::EraseRegistryTraces(uint32_t root, const QString& path)
{
    QString keyPath;
    QString valueName;
    if (path.endsWith(QLatin1String("\\#"))) {
        splitValuePath(path.chopped(2), keyPath, valueName);
        EraseRegistryValues(root, keyPath, valueName, 0);
    } else if (path.endsWith(QLatin1String("\\*"))) {
        DeleteRegistryKeyTree(root, path.chopped(2));
    } else {
        splitValuePath(path, keyPath, valueName);
        EraseRegistryValues(root, keyPath, valueName, 2);
    }
    return 1;
}

template<typename Work>
void RegistryTraceEraser::collect(reg::Root root, Work work)
{
    if (m_pending) {   // part of a job that is already being collected
        work();
        return;
    }
    m_pending = std::make_unique<Pending>();
    m_pending->root = root;
    const int32_t opClock = RunClock();
    work();
    const std::unique_ptr<Pending> done = std::move(m_pending);
    // Nothing is reported before it is stored.
    if (done->batch.isEmpty() || reg::commit(root, done->batch) != reg::Success)
        return;
    for (const Pending::Line& line : done->lines) {
        ++m_run.llItemsDone;
        if (line.isKey)
            reportKey(line.name, opClock);
        else
            reportValue(line.name, opClock);
    }
}

bool RegistryTraceEraser::keyExists(reg::Root root, const QString& keyPath) const
{
    if (m_pending) {
        // A key is gone with any of its parents.
        const QString folded = keyIdentity(keyPath);
        for (qsizetype at = folded.size(); at > 0; at = folded.lastIndexOf(QLatin1Char('\\'), at - 1))
            if (m_pending->deletedKeys.contains(folded.left(at)))
                return false;
    }
    return reg::keyExists(root, keyPath);
}

QStringList RegistryTraceEraser::subkeyNames(reg::Root root, const QString& keyPath) const
{
    QStringList names = reg::subkeyNames(root, keyPath);
    if (m_pending) {
        const QString prefix = keyPath + QLatin1Char('\\');
        names.removeIf([&](const QString& name) {
            return m_pending->deletedKeys.contains(keyIdentity(prefix + name));
        });
    }
    return names;
}

int RegistryTraceEraser::EraseRegistryValues(uint32_t root, const QString& keyPath,
                                             const QString& valueName, int mode)
{
    const auto hive = rootOf(root);
    if (!hive || !keyExists(*hive, keyPath))
        return 1;

    collect(*hive, [&] {
        // The values are enumerated from a snapshot taken before any of them is deleted.
        const QList<reg::Value> values = reg::values(*hive, keyPath);
        auto erase = [&](const reg::Value& value, bool blank) {
            if (blank)
                m_pending->batch.setValue(keyPath, reg::Value::fromString(value.name, QStringLiteral(" ")));
            else
                m_pending->batch.deleteValue(keyPath, value.name);
            m_pending->lines.push_back({displayName(keyPath, value.name), false});
        };
        for (const reg::Value& value : values) {
            // A stop ends the enumeration once a value has been read.
            if (m_stop.load() == 1)
                return;
            switch (mode) {
            case 0:
            case 2:
                if (value.name == valueName) {   // exact, case-sensitive
                    erase(value, mode == 0);
                    return;
                }
                break;
            case 1:
                erase(value, false);
                break;
            default:
                return;
            }
        }
    });
    return 1;
}

int RegistryTraceEraser::DeleteRegistryKeyTree(uint32_t root, const QString& keyPath)
{
    const auto hive = rootOf(root);
    if (!hive || !keyExists(*hive, keyPath))
        return 1;

    collect(*hive, [&] {
        const QStringList subkeys = subkeyNames(*hive, keyPath);
        for (qsizetype i = subkeys.size() - 1; i >= 0 && m_stop.load() == 0; --i) {
            const QString& name = subkeys.at(i);
            if (name.size() > 255)
                continue;
            const QString child = keyPath.isEmpty() ? name : keyPath + QLatin1Char('\\') + name;
            if (!deleteLeafKey(*hive, child)) {
                DeleteRegistryKeyTree(root, child);
                deleteLeafKey(*hive, child);
            }
        }

        // The key's own values and the key itself go also after a stopped subkey loop.
        EraseRegistryValues(root, keyPath, QString(), 1);
        if (!keyPath.isEmpty())
            deleteLeafKey(*hive, keyPath);
    });
    return 1;
}

bool RegistryTraceEraser::deleteLeafKey(reg::Root root, const QString& keyPath)
{
    if (!keyExists(root, keyPath) || !subkeyNames(root, keyPath).isEmpty())
        return false;
    m_pending->batch.deleteKey(keyPath);
    m_pending->deletedKeys.insert(keyIdentity(keyPath));
    m_pending->lines.push_back({keyPath, true});
    return true;
}

void RegistryTraceEraser::sendProgress(const QString& name, int32_t opClock)
{
    const int32_t now = RunClock();
    m_reporter.sendProgress(m_run.llItemsDone, m_run.llBytesDone, m_run.llTotalBytes,
                            m_run.nStartClock, now, FormatSpeed(opClock, now, 0), name, 0, 0);
}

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
