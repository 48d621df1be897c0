/*
 * Lets the test program run as its own child: startChild passes an entry's name in the
 * environment, and runChildEntry looks it up in the table that registerChildEntry fills.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <map>
#include <string>

namespace testsupport {

namespace {

constexpr char kChildVariable[] = "VANTRELL_TEST_CHILD";

std::map<std::string, ChildEntry>& entries()
{
    // Built on first use, so static initialisers in other source files can register entries in any
    // order.
    static std::map<std::string, ChildEntry> map;
    return map;
}

} // namespace

bool registerChildEntry(const char* name, ChildEntry entry)
{
    entries()[name] = entry;
    return true;
}

bool runChildEntry(int* exitCode)
{
    const QByteArray name = qgetenv(kChildVariable);
    if (name.isEmpty())
        return false;
    // The child's own children are ordinary programs again.
    qunsetenv(kChildVariable);
    // An unregistered name yields 125 and still counts as handled. mid(1) drops the program path.
    const auto it = entries().find(name.toStdString());
    *exitCode = it == entries().end() ? 125 : it->second(QCoreApplication::arguments().mid(1));
    return true;
}

void startChild(QProcess& process, const char* name, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildVariable), QLatin1String(name));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), args);
}

} // namespace testsupport
