/*
 * Prepares the surroundings of a test and observes what the test did to them: a scratch home put
 * into the process environment, checks for root rights and a test database, child programs, and
 * files written and hashed. The environment is shared by the whole process, so ScratchHome objects
 * have to end in the reverse order of their creation, or an older value is put back too early. A
 * listener added to googletest can turn skips into failures, steered by two environment variables
 * read once when it is installed.
 */
#include "TestSupport.h"
#include "Skips.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

namespace testsupport {

// The index ties each name to its folder in the constructor's dirs and its old value in m_saved,
// so a new variable needs the same position in all three and a larger count in both loops.
static const char* const kVars[6] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "XDG_RUNTIME_DIR", "TMPDIR"};

// The temporary folder is created before TMPDIR changes, so it lies in the outer temporary folder,
// while temporary files made later go below its own "/tmp".
ScratchHome::ScratchHome() : m_dir(std::make_unique<QTemporaryDir>())
{
    const QString base = m_dir->path();
    const QString dirs[6] = {base + "/home", base + "/home/.config", base + "/home/.local/share",
                             base + "/home/.cache", base + "/run", base + "/tmp"};
    for (int i = 0; i < 6; ++i) {
        m_saved[i] = qgetenv(kVars[i]);
        QDir().mkpath(dirs[i]);
        qputenv(kVars[i], dirs[i].toLocal8Bit());
    }
    // The XDG base directory specification wants the runtime folder open to its owner only.
    QFile::setPermissions(base + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

ScratchHome::~ScratchHome()
{
    for (int i = 0; i < 6; ++i) {
        // A variable that was not set was saved as a null array and is removed again; one set to
        // an empty text was saved as non-null and is put back empty.
        if (m_saved[i].isNull())
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], m_saved[i]);
    }
}

QString ScratchHome::path() const { return m_dir->path() + "/home"; }
QString ScratchHome::configHome() const { return m_dir->path() + "/home/.config"; }
QString ScratchHome::dataHome() const { return m_dir->path() + "/home/.local/share"; }

namespace {

// Turns a skip into a failure at the end of the test, while the test's result is still open
// (which also keeps CTest from reading the program's output as a skip).
class SkipsFail : public testing::EmptyTestEventListener
{
public:
    explicit SkipsFail(QString label) : m_label(std::move(label)) {}

    void OnTestEnd(const testing::TestInfo& info) override
    {
        const testing::TestResult& result = *info.result();
        // Skipped() is false once a test has a failed part, so a test that failed as well is not
        // reported twice.
        if (!result.Skipped())
            return;
        std::string message;
        for (int p = 0; p < result.total_part_count(); ++p)
            if (result.GetTestPartResult(p).skipped())
                message = result.GetTestPartResult(p).message();
        // With start position 0, rfind can match only at the beginning, so the marker elsewhere in
        // a message does not exempt the skip.
        if (message.rfind(kChildEntrySkip, 0) == 0)
            return;
        ADD_FAILURE() << "SKIPPED WHERE IT MUST RUN (" << m_label.toStdString() << " label): " << message;
    }

private:
    QString m_label;
};

} // namespace

void failSkipsWhereTestsMustRun()
{
    const QString label = qEnvironmentVariable("VANTRELL_TEST_LABEL");
    // Spaces and commas both separate, so "root, db" gives "root" and "db". The label must equal
    // an entry; a partial match does not count.
    const QStringList mustRun =
        qEnvironmentVariable("VANTRELL_CI_NO_SKIP").split(QRegularExpression(QStringLiteral("[ ,]+")),
                                                          Qt::SkipEmptyParts);
    if (label.isEmpty() || !mustRun.contains(label))
        return;
    // Appended after the result printer: end events reach the listeners in reverse order, so the
    // failure is in the result before the printer reports it.
    testing::UnitTest::GetInstance()->listeners().Append(new SkipsFail(label));
}

bool haveRoot()
{
    // Being root is not enough: in a container the loop control device may be absent.
    return geteuid() == 0 && access("/dev/loop-control", R_OK | W_OK) == 0;
}

TestDb testDb()
{
    TestDb db;
    db.host = qEnvironmentVariable("VANTRELL_TEST_DB_HOST");
    // An unset or unreadable port becomes 0; available() looks at the host alone.
    db.port = qEnvironmentVariable("VANTRELL_TEST_DB_PORT").toUInt();
    db.user = qEnvironmentVariable("VANTRELL_TEST_DB_USER");
    db.password = qEnvironmentVariable("VANTRELL_TEST_DB_PASSWORD");
    return db;
}

int runProgram(const QString& program, const QStringList& args, QByteArray* output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // When the program cannot be started, output is left as the caller passed it.
    if (!p.waitForStarted(10000))
        return -1;
    p.waitForFinished(timeoutMs);
    if (output)
        *output = p.readAll();
    // A program ended by a signal has no exit code of its own and gives -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The ASSERT macros need a void function and leave only this one; the calling test runs on
    // unless it checks for a fatal failure.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

std::map<QString, QByteArray> treeSnapshot(const QString& root)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi(p);
        // Links are tested first because isDir() follows them and would record a link to a folder
        // as "dir". The keys are full paths, so snapshots can be compared only when taken of the
        // same root.
        if (fi.isSymLink())
            out[p] = "link:" + fi.symLinkTarget().toUtf8();
        else if (fi.isDir())
            out[p] = "dir";
        else {
            QFile f(p);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << p.toStdString();
            out[p] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
    }
    return out;
}

} // namespace testsupport
