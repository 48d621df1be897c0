#pragma once
// Helpers shared by the tests: scratch folders with their own XDG environment, root/loop checks,
// and the connection settings of the test database that scripts/test starts.
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace testsupport {

// A temporary folder that becomes HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR for the life of the object, so tests never touch the real user's files.
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();
    QString path() const;
    QString configHome() const;
    QString dataHome() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_saved[6];
};

// True when the process may use loop devices and mount file systems.
bool haveRoot();

// Test database from scripts/test (VANTRELL_TEST_DB_HOST/PORT/USER/PASSWORD); empty host when none.
struct TestDb
{
    QString host;
    unsigned port = 0;
    QString user;
    QString password;
    bool available() const { return !host.isEmpty(); }
};
TestDb testDb();

// Runs a program with an argument vector; returns its exit code (-1 when it did not run).
int runProgram(const QString& program, const QStringList& args, QByteArray* output = nullptr,
               int timeoutMs = 120000);

// Writes bytes to path (its folders made first), replacing what it held; failures fail the test.
void writeFile(const QString& path, const QByteArray& bytes = "x");

// Every entry below root with what it holds: a file by the SHA-256 of its content, a link by its
// target text, a folder as "dir". A file that cannot be read fails the test.
std::map<QString, QByteArray> treeSnapshot(const QString& root);

} // namespace testsupport
