#pragma once
// A test that must run part of its work in a separate process (to drop privileges, or to be
// killed at a chosen point) registers an entry by name; startChild() starts the test program
// itself again with that name in the environment, and the test main runs the entry instead of
// the tests. The child inherits the environment (scratch home included).
#include <QProcess>
#include <QStringList>

namespace testsupport {

using ChildEntry = int (*)(const QStringList& args);

// Registers `entry` under `name`; returns true so that it can initialise a static.
bool registerChildEntry(const char* name, ChildEntry entry);

// Called by the test main after the application object exists: when this process was started
// as a child, runs its entry, stores its exit code and returns true.
bool runChildEntry(int* exitCode);

// Starts this test program as the child `name` with `args` (stdout and stderr separate).
void startChild(QProcess& process, const char* name, const QStringList& args);

} // namespace testsupport
