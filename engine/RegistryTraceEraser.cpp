#include "engine/RegistryTraceEraser.h"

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

QString displayName(const QString& keyPath, const QString& valueName)
{
    return keyPath + QLatin1Char('\\') + valueName;
}

} // namespace

RegistryTraceEraser::RegistryTraceEraser(IEraseReporter& reporter, RunState& run,
                                         const std::atomic<int>& stop)
    : m_reporter(reporter), m_run(run), m_stop(stop), m_strSuccess(reporter.text(664))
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

int RegistryTraceEraser::EraseRegistryValues(uint32_t root, const QString& keyPath,
                                             const QString& valueName, int mode)
{
    const int32_t opClock = RunClock();
    const auto hive = rootOf(root);
    if (!hive || !reg::keyExists(*hive, keyPath))
        return 1;

    // The values are enumerated from a snapshot; deleting one does not disturb the walk.
    const QList<reg::Value> values = reg::values(*hive, keyPath);
    for (const reg::Value& value : values) {
        // A stop ends the enumeration once a value has been read.
        if (m_stop.load() == 1)
            break;
        switch (mode) {
        case 0:
            if (value.name == valueName) {   // exact, case-sensitive
                if (reg::setValue(*hive, keyPath, reg::Value::fromString(value.name, QStringLiteral(" ")))
                    == reg::Success) {
                    ++m_run.llItemsDone;
                    reportValue(displayName(keyPath, value.name), opClock);
                }
                return 1;
            }
            break;
        case 1:
            if (reg::deleteValue(*hive, keyPath, value.name) == reg::Success) {
                ++m_run.llItemsDone;
                reportValue(displayName(keyPath, value.name), opClock);
            }
            break;
        case 2:
            if (value.name == valueName) {
                if (reg::deleteValue(*hive, keyPath, value.name) == reg::Success) {
                    ++m_run.llItemsDone;
                    reportValue(displayName(keyPath, value.name), opClock);
                }
                return 1;
            }
            break;
        default:
            return 1;
        }
    }
    return 1;
}

int RegistryTraceEraser::DeleteRegistryKeyTree(uint32_t root, const QString& keyPath)
{
    const int32_t opClock = RunClock();
    const auto hive = rootOf(root);
    if (!hive || !reg::keyExists(*hive, keyPath))
        return 1;

    const QStringList subkeys = reg::subkeyNames(*hive, keyPath);
    for (qsizetype i = subkeys.size() - 1; i >= 0 && m_stop.load() == 0; --i) {
        const QString& name = subkeys.at(i);
        if (name.size() > 255)
            continue;
        const QString child = keyPath.isEmpty() ? name : keyPath + QLatin1Char('\\') + name;
        if (deleteLeafKey(*hive, child)) {
            ++m_run.llItemsDone;
            reportKey(child, opClock);
        } else {
            DeleteRegistryKeyTree(root, child);
            if (deleteLeafKey(*hive, child)) {
                ++m_run.llItemsDone;
                reportKey(child, opClock);
            }
        }
    }

    // The key's own values and the key itself go also after a stopped subkey loop.
    EraseRegistryValues(root, keyPath, QString(), 1);
    if (!keyPath.isEmpty() && deleteLeafKey(*hive, keyPath)) {
        ++m_run.llItemsDone;
        reportKey(keyPath, opClock);
    }
    return 1;
}

bool RegistryTraceEraser::deleteLeafKey(reg::Root root, const QString& keyPath)
{
    if (!reg::keyExists(root, keyPath) || !reg::subkeyNames(root, keyPath).isEmpty())
        return false;
    return reg::deleteKeyTree(root, keyPath) == reg::Success;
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
