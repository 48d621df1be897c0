// The real program started the way a user or a scheduled task starts it.
#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace reg = platform::registry;

namespace {

// Runs the built executable as separate processes against scratch user folders. The exit code
// tells the outcomes apart: 1 for a second copy, 2 for a first start that ends without a database,
// 3 for an unattended start that could not begin.
class ProgramStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reg::resetForTests();
        // Set in this process because the programs started below inherit its environment.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        for (const char* v : {"VANTRELL_DEFAULT_DB_HOST", "VANTRELL_DEFAULT_DB_PORT", "VANTRELL_DEFAULT_DB_USER",
                              "VANTRELL_DEFAULT_DB_NAME", "VANTRELL_DEFAULT_DB_PASSWORD_FILE"})
            qunsetenv(v);
    }
    void TearDown() override
    {
        // A copy still running must be gone before the scratch home is removed.
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(10000);
        }
        reg::resetForTests();
    }

    // Settings of a user who has been through the first run: complete database settings (to a
    // port where nobody listens, so the connection fails fast and start-up goes on).
    void seedConfiguredUser(int language = 0)
    {
        CVantrellFileEraserApp app;
        app.InitRegistryDefaults();
        // ASSERT can be used here because the function returns void; on failure it leaves this
        // function only, not the calling test.
        ASSERT_TRUE(app.WriteDatabaseSettings(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                                              QStringLiteral("nobody"), QStringLiteral("pw-of-nobody")));
        // Marks the first run as done, so the program does not treat this user as new.
        ASSERT_TRUE(app.WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 1));
        reg::setValue(reg::Root::CurrentUser, kProductKey, reg::Value::fromDword(QStringLiteral("Language"), uint32_t(language)));
        reg::resetForTests();
    }

    // Returns true once the lock file exists, and false if the program does not start, ends, or
    // shows no lock within about 30 seconds (300 looks, 100 ms apart). It can be called again
    // after the earlier process has finished.
    bool startFirstCopy()
    {
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(VANTRELL_EXE), {});
        if (!first.waitForStarted(10000))
            return false;
        const QString lock = platform::SingleInstance().lockFilePath();
        for (int i = 0; i < 300 && first.state() == QProcess::Running; ++i) {
            if (QFile::exists(lock))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Declared before the process object, so the folders outlive it.
    testsupport::ScratchHome home;
    QProcess first;
};

TEST_F(ProgramStart, SecondCopyShowsItsMessageAndLeaves)
{
    seedConfiguredUser();
    ASSERT_TRUE(startFirstCopy()) << first.readAll().toStdString();

    QByteArray out;
    // This copy is expected to end by itself; the 60000 is the time limit in milliseconds.
    const int rc = testsupport::runProgram(QStringLiteral(VANTRELL_EXE), {}, &out, 60000);
    EXPECT_EQ(rc, 1) << out.toStdString();
    EXPECT_NE(out.indexOf("Another instance of Vantrell File Eraser is running."), -1) << out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy is untouched";
}

TEST_F(ProgramStart, SecondCopyInGermanUsesTheBuiltInText)
{
    // Language 1 selects German, where the default argument 0 gives the English text of the test
    // above.
    seedConfiguredUser(1);
    ASSERT_TRUE(startFirstCopy()) << first.readAll().toStdString();
    QByteArray out;
    const int rc = testsupport::runProgram(QStringLiteral(VANTRELL_EXE), {}, &out, 60000);
    EXPECT_EQ(rc, 1);
    // Decoded from UTF-8 first, because the "ü" takes two bytes in the output.
    EXPECT_NE(QString::fromUtf8(out).indexOf(QStringLiteral("Eine weitere Instanz von Vantrell File Eraser wird ausgeführt.")), -1)
        << out.toStdString();
}

TEST_F(ProgramStart, ACopyThatDiedLeavesNoLockBehind)
{
    seedConfiguredUser();
    ASSERT_TRUE(startFirstCopy());
    first.kill();
    // The same QProcess object is started again below, which requires that the killed run has
    // ended.
    first.waitForFinished(10000);
    ASSERT_TRUE(startFirstCopy()) << "a dead copy's lock must be taken over";
}

TEST_F(ProgramStart, UnattendedStartWithoutSettingsFailsAtOnce)
{
    // No user is seeded here, so both arguments meet a registry without database settings. Each
    // must end with code 3 and a message in the output, not wait for someone to answer.
    for (const char* arg : {"2", "$VTFST-EraseTraces"}) {
        SCOPED_TRACE(arg);
        QByteArray out;
        const int rc = testsupport::runProgram(QStringLiteral(VANTRELL_EXE), {QLatin1String(arg)}, &out, 60000);
        EXPECT_EQ(rc, 3) << out.toStdString();   // an unattended start that could not start
        EXPECT_NE(out.indexOf("database settings are missing"), -1) << out.toStdString();
    }
    // The first-run defaults are written even so, and the first run is not recorded.
    reg::resetForTests();
    const auto theme = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("Theme"));
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->toDword(), 0u);
    // The fallback is 0, so this passes both for a missing value and for a stored 0.
    EXPECT_EQ(CVantrellFileEraserApp().GetProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 0), 0);
}

// Without an argument this is an ordinary first start, so the code is 2 and not the 3 of an
// unattended one. The run must stay unrecorded so that the next start is a first run again.
TEST_F(ProgramStart, HeadlessFirstStartWithoutADatabaseEnds)
{
    QByteArray out;
    const int rc = testsupport::runProgram(QStringLiteral(VANTRELL_EXE), {}, &out, 60000);
    EXPECT_EQ(rc, 2) << out.toStdString();
    EXPECT_EQ(CVantrellFileEraserApp().GetProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 0), 0);
}

} // namespace
