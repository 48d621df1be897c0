// The very first start of the real program against a real database server: what it leaves in
// the user's folders.
#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace reg = platform::registry;

namespace {

// Lists each readable file below root that holds the secret as raw UTF-8, as raw UTF-16 or as hex
// text. Paths are returned instead of a bool so that a failed comparison names the files. The
// secret must not be empty, since every file contains an empty string.
QStringList filesHolding(const QString& root, const QString& secret)
{
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    QByteArray hex;   // regedit's form of the UTF-16 text, as a clear REG_SZ without terminator is written
    // The unsigned type keeps bytes above 0x7f from turning negative. On a little-endian machine
    // "p" is 70 00 and gives "70,00,"; the padding turns "0" into "00".
    for (unsigned char c : utf16)
        hex += QByteArray::number(c, 16).rightJustified(2, '0') + ',';
    hex.chop(1);
    QStringList hits;
    // Hidden is needed to reach dot files and dot folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray data = f.readAll();
        // Reads the content as UTF-16 units; the division drops an odd last byte.
        QString text = QString(reinterpret_cast<const QChar*>(data.constData()), data.size() / 2);
        // Long hex values are wrapped with a backslash, a line break and an indent. Taking these
        // out joins "70,00,\" and "  61,00" to "70,00,61,00", so a secret split over two lines is
        // still found.
        text.remove(QStringLiteral("\\\r\n")).remove(QLatin1Char(' '));
        if (data.contains(utf8) || data.contains(utf16) || text.contains(QString::fromLatin1(hex)))
            hits << path;
    }
    return hits;
}

TEST(FirstStart, WritesTheHiveAndKeepsThePasswordUnreadable)
{
    const testsupport::TestDb db = testsupport::testDb();
    if (!db.available())
        GTEST_SKIP() << "no test database (VANTRELL_TEST_DB_HOST unset)";
    // An empty password would be found in every file and make the search at the end meaningless.
    ASSERT_FALSE(db.password.isEmpty());

    QTemporaryDir secrets;   // outside the user's folders, like scripts/run's password file
    QFile pw(secrets.filePath(QStringLiteral("password")));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write(db.password.toUtf8() + '\n');
    pw.close();

    testsupport::ScratchHome home;
    reg::resetForTests();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VANTRELL_DEFAULT_DB_HOST"), db.host);
    env.insert(QStringLiteral("VANTRELL_DEFAULT_DB_PORT"), QString::number(db.port));
    env.insert(QStringLiteral("VANTRELL_DEFAULT_DB_USER"), db.user);
    // The process id keeps test runs that share a server from using the same database.
    env.insert(QStringLiteral("VANTRELL_DEFAULT_DB_NAME"),
               QStringLiteral("vt_startup_%1").arg(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("VANTRELL_DEFAULT_DB_PASSWORD_FILE"), pw.fileName());

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VANTRELL_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString lock = platform::SingleInstance().lockFilePath();
    bool running = false;
    // 600 looks 100 ms apart wait about a minute for the lock file, which is taken as the sign
    // that the database step is over.
    for (int i = 0; i < 600 && program.state() == QProcess::Running && !running; ++i) {
        running = QFile::exists(lock);
        QThread::msleep(100);
    }
    const QByteArray out = program.readAll();
    ASSERT_TRUE(running) << "the program did not get past the database step: " << out.toStdString();
    // A killed program cannot save anything on its way out, so what is checked below was written
    // during start-up.
    program.kill();
    program.waitForFinished(10000);

    EXPECT_TRUE(QFile::exists(home.configHome() + QStringLiteral("/Morvane/user.reg")));
    // The values were written by another process, so this one drops its registry state before it
    // reads them.
    reg::resetForTests();
    const auto algorithm = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("Vantrell File Algorithm"));
    ASSERT_TRUE(algorithm);
    EXPECT_EQ(algorithm->toDword(), 0u);
    const auto logging = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("Vantrell File EnableLoging"));
    ASSERT_TRUE(logging);
    EXPECT_EQ(logging->toDword(), 1u);
    const auto stored = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("DataBase Password"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::Type::Binary);

    CVantrellFileEraserApp app;
    // The fallback is 0, so a 1 can only come from a stored value.
    EXPECT_EQ(app.GetProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 0), 1);
    app.LoadSettings();
    // The stored binary value must still decode to the exact password, without the newline of the
    // password file.
    EXPECT_EQ(app.m_strDbPassword, db.password);
    EXPECT_EQ(app.m_strDbHost, db.host);
    EXPECT_EQ(app.m_nDbPort, db.port);
    EXPECT_EQ(app.m_strDbUser, db.user);

    // Config, data and log folders all live below the scratch home.
    EXPECT_EQ(filesHolding(home.path(), db.password), QStringList());
    EXPECT_EQ(out.indexOf(db.password.toUtf8()), -1) << "the password reached the program's output";
}

} // namespace
