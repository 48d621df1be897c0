// A settings file that cannot be read whole is never taken for the user's settings: the last good
// copy stands in for it, and the program says which settings were restored or lost and what the
// erasures now use, in a message at start-up and in the log.
#include "app/RegistryKeys.h"
#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace reg = platform::registry;

static const bool g_stringsLinked = [] {
    Q_INIT_RESOURCE(vantrell_resources);
    return true;
}();

using testsupport::writeFile;

namespace {

constexpr reg::Root HKCU = reg::Root::CurrentUser;
constexpr int kChosenAlgorithm = 5;
constexpr int kChosenVerification = 2;

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsRecovery : public ::testing::Test
{
protected:
    void SetUp() override { reg::resetForTests(); }
    void TearDown() override { reg::resetForTests(); }

    // A user who chose an algorithm with several passes and total verification.
    void seedChosenSettings()
    {
        CVantrellFileEraserApp app;
        app.InitRegistryDefaults();
        ASSERT_EQ(reg::setValue(HKCU, kErasureKey, reg::Value::fromDword(QStringLiteral("Vantrell File Algorithm"), kChosenAlgorithm)), reg::Success);
        ASSERT_EQ(reg::setValue(HKCU, kErasureKey, reg::Value::fromDword(QStringLiteral("Vantrell File Verification"), kChosenVerification)), reg::Success);
    }

    // The next start: the settings as start-up reads them, and what it says about them.
    SettingsRecoveryNotice start(CVantrellFileEraserApp& app)
    {
        reg::resetForTests();
        app.InitRegistryDefaults();
        app.LoadSettings();
        return app.TakeSettingsRecoveryNotice(LanguageTexts::system());
    }

    static QString erasuresUse(int algorithm, int verification)
    {
        return QStringLiteral("Erasures use Algorithm : %1, Verification : %2.")
            .arg(GetAlgorithmName(algorithm), GetVerificationName(verification));
    }

    QString hive() const { return reg::hiveFile(HKCU); }

    testsupport::ScratchHome home;
};

struct Damage
{
    const char* what;
    std::function<void(const QString& hive, const QString& copy)> apply;
    bool restored;           // the chosen settings are back
    const char* mainStart;   // the window's text begins so
};

const Damage kDamages[] = {
    {"cut short, with its last good copy",
     [](const QString& hive, const QString&) { writeFile(hive, readFile(hive).chopped(7)); },
     true, "All settings were restored from their last good copy."},
    {"overwritten with other data, with its last good copy",
     [](const QString& hive, const QString&) { writeFile(hive, QByteArray(4096, '\0')); },
     true, "All settings were restored from their last good copy."},
    {"cut short, without a good copy",
     [](const QString& hive, const QString& copy) {
         writeFile(hive, readFile(hive).chopped(7));
         QFile::remove(copy);
     },
     false, "No good copy of the settings was found: all settings are lost and back at their defaults."},
};

} // namespace

TEST_F(SettingsRecovery, DamagedSettingsFileIsRestoredOrSaidLost)
{
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        reg::resetForTests();
        QFile::remove(hive());
        QFile::remove(reg::lastGoodFile(HKCU));
        seedChosenSettings();
        d.apply(hive(), reg::lastGoodFile(HKCU));

        CVantrellFileEraserApp app;
        const SettingsRecoveryNotice notice = start(app);
        const int algorithm = d.restored ? kChosenAlgorithm : 0;
        const int verification = d.restored ? kChosenVerification : 0;
        EXPECT_EQ(app.m_nAlgorithm, algorithm);
        EXPECT_EQ(app.m_nVerification, verification);
        ASSERT_FALSE(notice.isEmpty());
        EXPECT_EQ(notice.detail, QStringLiteral("The settings file could not be read to its end."));
        EXPECT_TRUE(notice.main.startsWith(QLatin1String(d.mainStart))) << notice.main.toStdString();
        EXPECT_TRUE(notice.main.endsWith(erasuresUse(algorithm, verification))) << notice.main.toStdString();
        // The log names the file and where the damaged one was kept.
        EXPECT_TRUE(notice.logText.contains(QStringLiteral("Settings file: %1, kept as: %1.unreadable").arg(hive())))
            << notice.logText.toStdString();
        EXPECT_TRUE(notice.logText.contains(notice.main)) << notice.logText.toStdString();
        // Said once: the next start finds a whole settings file.
        CVantrellFileEraserApp next;
        EXPECT_TRUE(start(next).isEmpty());
        EXPECT_EQ(next.m_nAlgorithm, algorithm);
    }
}

TEST_F(SettingsRecovery, SettingsMissingFromTheLastGoodCopyAreNamed)
{
    seedChosenSettings();
    const QByteArray withVerification = readFile(hive());
    // A later save without the verification value: the copy now lacks it, then the file breaks.
    ASSERT_EQ(reg::deleteValue(HKCU, kErasureKey, QStringLiteral("Vantrell File Verification")), reg::Success);
    writeFile(hive(), withVerification.chopped(7));

    CVantrellFileEraserApp app;
    const SettingsRecoveryNotice notice = start(app);
    EXPECT_EQ(app.m_nAlgorithm, kChosenAlgorithm);
    EXPECT_EQ(app.m_nVerification, 0);
    EXPECT_TRUE(notice.main.startsWith(QStringLiteral(
        "Restored from the last good copy, except these, which are back at their defaults: Vantrell File Verification ")))
        << notice.main.toStdString();
    EXPECT_TRUE(notice.main.endsWith(erasuresUse(kChosenAlgorithm, 0))) << notice.main.toStdString();
}

TEST_F(SettingsRecovery, WholeSettingsFileSaysNothing)
{
    seedChosenSettings();
    CVantrellFileEraserApp app;
    EXPECT_TRUE(start(app).isEmpty());
    EXPECT_EQ(app.m_nAlgorithm, kChosenAlgorithm);
    EXPECT_EQ(app.m_nVerification, kChosenVerification);
}

// Start-up shows the notice in a message box before anything runs, and writes it to the log after
// the start entry.
TEST_F(SettingsRecovery, StartUpShowsAndLogsTheNotice)
{
    {
        CVantrellFileEraserApp seed;
        seed.InitRegistryDefaults();
        ASSERT_TRUE(seed.WriteDatabaseSettings(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                                               QStringLiteral("nobody"), QStringLiteral("pw")));
        ASSERT_TRUE(seed.WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 1));
    }
    seedChosenSettings();
    writeFile(hive(), readFile(hive()).chopped(7));
    reg::resetForTests();

    StartupServices& services = startupServices();
    const StartupServices saved = services;
    services = StartupServices();
    services.logStartMessage = [](CVantrellFileEraserApp& app) { app.LogStartMessage(); };
    QStringList shown;
    SetMessageBoxNonInteractive(false);
    SetMessagePresenter([&shown](const MessageRequest& r) {
        shown << r.detailText + QLatin1Char('|') + r.mainText;
        return int(IDOK);
    });

    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    app.InitInstance();
    app.m_logFile.close();
    SetMessagePresenter({});
    services = saved;

    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("The settings file could not be read to its end.|All settings were restored from their last good copy. ")
                            + erasuresUse(kChosenAlgorithm, kChosenVerification));
    const QByteArray log = readFile(app.m_strLogFolder + QStringLiteral("/Vantrell.log")).mid(2);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData()), log.size() / 2);
    const qsizetype startEntry = text.indexOf(QStringLiteral("Vantrell File Start On "));
    const qsizetype notice = text.indexOf(QStringLiteral("The settings file could not be read to its end. Settings file: ") + hive());
    EXPECT_GE(startEntry, 0) << text.toStdString();
    EXPECT_GT(notice, startEntry) << text.toStdString();
    EXPECT_TRUE(text.contains(erasuresUse(kChosenAlgorithm, kChosenVerification))) << text.toStdString();
}

TEST_F(SettingsRecovery, ProfileIsPrivateToItsUser)
{
    CVantrellFileEraserApp app;
    ASSERT_TRUE(app.WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 1));
    EXPECT_EQ(QFileInfo(CVantrellFileEraserApp::ProfileFile()).permissions() & 0x0077, 0);
    EXPECT_EQ(app.GetProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 0), 1);
}

// An unattended run has no window: the program started by a task says it on its output before
// it does anything else.
TEST_F(SettingsRecovery, UnattendedStartSaysItOnItsOutput)
{
    seedChosenSettings();
    writeFile(hive(), readFile(hive()).chopped(7));
    reg::resetForTests();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray out;
    testsupport::runProgram(QStringLiteral(VANTRELL_EXE), {QStringLiteral("2")}, &out, 60000);
    EXPECT_TRUE(out.contains(QByteArrayLiteral("The settings file could not be read to its end.")))
        << out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(out).contains(erasuresUse(kChosenAlgorithm, kChosenVerification)))
        << out.toStdString();
}
