/*
 * Checks how the application object's settings travel between its members, the registry emulation
 * and the files in the user's home. The usual order is InitRegistryDefaults, which fills a missing
 * key, then LoadSettings, which copies the values into members; some tests leave out the first
 * step to see what loading does alone. Calling resetForTests between two application objects makes
 * the second read from disk, as a new process would. Password tests also search the scratch home
 * for clear text. The later tests walk the settings table, so a new descriptor is covered without
 * a new test.
 */
#include "app/RegistryKeys.h"
#include "app/SettingsModel.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace reg = platform::registry;

namespace {

constexpr reg::Root HKCU = reg::Root::CurrentUser;

// The scratch home is a member, so it is constructed before SetUp and destroyed after TearDown.
// Both resets therefore run while it exists, and no registry state passes from one test to the
// next.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { reg::resetForTests(); }
    void TearDown() override { reg::resetForTests(); }

    testsupport::ScratchHome home;
};

QByteArray utf16(const QString& s)
{
    // The size is in bytes, two for each code unit, and no terminator is included. A terminator
    // would make the searches miss a secret that is followed directly by other text.
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// regedit's hex form of bytes: "70,00,61,00".
QString regHex(const QByteArray& bytes)
{
    // The bytes are taken as unsigned, so 0xe9 becomes "e9" and not a negative number. The width
    // of 2 keeps the leading zero: 0x0a becomes "0a".
    QStringList parts;
    for (unsigned char c : bytes)
        parts << QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

// Every file below root that holds secret in any form a careless writer would leave it in.
QStringList filesHolding(const QString& root, const QString& secret)
{
    // Each file is searched as raw bytes, as UTF-16 text and as a hex list, because a .reg file
    // can hold the same string either quoted or as comma-separated bytes.
    QStringList hits;
    // Without the Hidden flag the iterator would pass over dot files, and a secret left in one
    // would go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        // The division drops an odd last byte. A two-byte mark at the start of a hive takes up
        // exactly one QChar, so the text after it stays aligned.
        const QString asUtf16 = QString(reinterpret_cast<const QChar*>(data.constData()), data.size() / 2);
        // regedit's hex lists continue on the next line after a backslash.
        QString hexText = asUtf16 + QLatin1Char('\n') + QString::fromLatin1(data);
        // Line breaks and indents have to go before the search, or a secret split over two lines
        // would not match: "70,00,\" followed by "  61,00" becomes "70,00,61,00".
        hexText.remove(QStringLiteral("\\\r\n")).remove(QLatin1Char(' '));
        // regHex writes lower-case digits, so the text is lowered to match hex written in either
        // case.
        hexText = hexText.toLower();
        const bool found = data.contains(secret.toUtf8()) || data.contains(utf16(secret))
                           || asUtf16.contains(secret) || hexText.contains(regHex(utf16(secret)))
                           || hexText.contains(regHex(secret.toUtf8()));
        if (found)
            hits << path;
    }
    return hits;
}

// One row of the first-run table. The type decides which field counts: dword for a Dword value,
// text for a string; the other one is not compared.
struct ExpectedValue
{
    const char* name;
    reg::Type type;
    uint32_t dword;
    QString text;
};

TEST_F(SettingsTest, FirstRunWritesEveryDefaultUnderItsExactName)
{
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();

    const QString folder = home.dataHome() + QStringLiteral("/Vantrell/");
    // The rows stand in the order in which the values are written, since the loop below compares
    // by position. A setting added in the middle needs its row at the same place.
    const ExpectedValue expected[] = {
        {"Vantrell File Algorithm", reg::Type::Dword, 0, {}},
        {"Vantrell File Verification", reg::Type::Dword, 0, {}},
        {"Junk Reminder", reg::Type::Dword, 0, {}},
        {"Theme", reg::Type::Dword, 0, {}},
        {"Vantrell File EnableLoging", reg::Type::Dword, 1, {}},
        {"Log file path", reg::Type::Sz, 0, folder + QStringLiteral("VTLOGFILE")},
        {"Erasure Person Name", reg::Type::Sz, 0, {}},
        {"Erasure Person Department", reg::Type::Sz, 0, {}},
        {"Validator Person Name", reg::Type::Sz, 0, {}},
        {"Validator Person Department", reg::Type::Sz, 0, {}},
        {"Report Header", reg::Type::Sz, 0, {}},
        {"Technician Signature Path", reg::Type::Sz, 0, {}},
        {"Validator Signature Path", reg::Type::Sz, 0, {}},
        {"Report Top Logo  Image Path", reg::Type::Sz, 0, folder + QStringLiteral("Images/left-logo.png")},
        {"Report Watermark  Image Path", reg::Type::Sz, 0, {}},
        {"DataBase Name", reg::Type::Sz, 0, {}},
        {"DataBase Host Id", reg::Type::Sz, 0, {}},
        {"DataBase Port No", reg::Type::Dword, 1, {}},
        {"DataBase UserName", reg::Type::Sz, 0, {}},
        {"DataBase Password", reg::Type::Sz, 0, {}},
        {"Cloud URL", reg::Type::Sz, 0, {}},
        {"Cloud UserID", reg::Type::Sz, 0, {}},
        {"Cloud Password", reg::Type::Sz, 0, {}},
        {"CloudDummyId", reg::Type::Dword, 1, {}},
        {"Trace Windows Installation", reg::Type::Sz, 0, {}},
    };
    const QList<reg::Value> values = reg::values(HKCU, kErasureKey);
    // This has to be an ASSERT: the loop runs over the stored values and indexes expected with the
    // same i, so an extra value would read past the table.
    ASSERT_EQ(values.size(), int(std::size(expected)));
    for (int i = 0; i < values.size(); ++i) {
        const ExpectedValue& e = expected[i];
        // The stored name is compared by position and not looked up, so a change of case or a lost
        // blank shows up here.
        SCOPED_TRACE(e.name);
        // Names are exact, case and double blanks included, and in the order written.
        EXPECT_EQ(values[i].name.toStdString(), e.name);
        EXPECT_EQ(values[i].type, e.type);
        if (e.type == reg::Type::Dword)
            EXPECT_EQ(values[i].toDword(), e.dword);
        else
            EXPECT_EQ(values[i].toString(), e.text);
    }
    // The language is stored under the product key, apart from the erasure settings, so the count
    // above does not include it.
    const auto language = reg::queryValue(HKCU, kProductKey, QStringLiteral("Language"));
    ASSERT_TRUE(language);
    EXPECT_EQ(language->type, reg::Type::Dword);
    EXPECT_EQ(language->toDword(), 0u);

    // The hive is the user's file, in regedit's format.
    QFile hive(home.configHome() + QStringLiteral("/Morvane/user.reg"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray raw = hive.readAll();
    // The first two bytes are the byte order mark. They are skipped so that the text starts at the
    // first real character, and the rest is halved to count code units.
    const QString text = QString(reinterpret_cast<const QChar*>(raw.constData() + 2), (raw.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("\"Report Top Logo  Image Path\"=")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Vantrell File EnableLoging\"=dword:00000001")));
}

TEST_F(SettingsTest, LoadAfterFirstRunGivesTheDefaults)
{
    CVantrellFileEraserApp app;
    // These values differ from the defaults, so the checks after loading can only pass if the
    // members were overwritten. The 9 must not reach the registry either: the algorithm is
    // expected back as 0.
    app.m_nAlgorithm = 9;
    app.m_bLoggingEnabled = 0;
    app.m_nLanguage = 4;
    app.InitRegistryDefaults();
    app.LoadSettings();
    EXPECT_EQ(app.m_nAlgorithm, 0);
    EXPECT_EQ(app.m_nVerification, 0);
    EXPECT_EQ(app.m_bLoggingEnabled, 1);
    EXPECT_EQ(app.m_nDbPort, 1u);
    EXPECT_EQ(app.m_nCloudDummyId, 1u);
    EXPECT_EQ(app.m_nLanguage, 0);
    EXPECT_EQ(app.m_strLogFolder, home.dataHome() + QStringLiteral("/Vantrell/VTLOGFILE"));
    EXPECT_TRUE(app.m_strDbPassword.isEmpty());
    EXPECT_TRUE(app.m_strCloudPassword.isEmpty());
}

TEST_F(SettingsTest, ExistingKeyIsLeftAsItIs)
{
    // Writing one value creates the key before the application sees it. InitRegistryDefaults must
    // then add nothing, which is why the key still holds one value afterwards.
    reg::setValue(HKCU, kErasureKey, reg::Value::fromDword(QStringLiteral("Vantrell File Algorithm"), 10));
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    EXPECT_EQ(reg::values(HKCU, kErasureKey).size(), 1);

    // Stale values in the members show that loading an existing key replaces them even where the
    // value is missing, instead of leaving them alone.
    app.m_nTheme = 1;
    app.m_strLogFolder = QStringLiteral("/somewhere");
    app.m_strReportHeader = QStringLiteral("old header");
    app.LoadSettings();
    EXPECT_EQ(app.m_nAlgorithm, 10);
    EXPECT_EQ(app.m_nTheme, 0) << "a missing DWORD reads as 0";
    EXPECT_TRUE(app.m_strReportHeader.isEmpty()) << "a missing string empties the member";
    // ... but the log goes to the default folder rather than to no file at all.
    EXPECT_EQ(app.m_strLogFolder, home.dataHome() + QStringLiteral("/Vantrell/VTLOGFILE"));
    // A path that is stored but empty must lead to the default folder in the same way as a missing
    // one.
    reg::setValue(HKCU, kErasureKey, reg::Value::fromString(QStringLiteral("Log file path"), QString()));
    app.m_strLogFolder = QStringLiteral("/somewhere");
    app.LoadSettings();
    EXPECT_EQ(app.m_strLogFolder, home.dataHome() + QStringLiteral("/Vantrell/VTLOGFILE"));
}

// InitRegistryDefaults is not called, so neither key exists. Here the numbers stay as they were
// while strings are still emptied; when the key exists and only the value is missing, a number
// becomes 0 instead.
TEST_F(SettingsTest, MissingKeysKeepDwordMembers)
{
    CVantrellFileEraserApp app;
    app.m_nAlgorithm = 5;
    app.m_nLanguage = 3;
    app.m_strDbHost = QStringLiteral("old");
    app.LoadSettings();
    EXPECT_EQ(app.m_nAlgorithm, 5);
    EXPECT_EQ(app.m_nLanguage, 3);
    EXPECT_TRUE(app.m_strDbHost.isEmpty());
}

TEST_F(SettingsTest, OddValuesReadAsEmptyOrZero)
{
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    // A value of the wrong width is not cut down to fit: the stored 1 would survive a truncation,
    // yet the member must read 0.
    reg::setValue(HKCU, kErasureKey, reg::Value::fromQword(QStringLiteral("Theme"), 1));
    // The two lengths sit on either side of the limit: 256 characters give an empty string, not a
    // shortened one, and 255 are kept whole.
    reg::setValue(HKCU, kErasureKey, reg::Value::fromString(QStringLiteral("Report Header"), QString(256, QLatin1Char('h'))));
    reg::setValue(HKCU, kErasureKey, reg::Value::fromString(QStringLiteral("Erasure Person Name"), QString(255, QLatin1Char('n'))));
    reg::setValue(HKCU, kProductKey, reg::Value::fromDword(QStringLiteral("Language"), 6));
    reg::setValue(HKCU, kProductKey, reg::Value::fromString(QStringLiteral("SystemManufacturer"), QStringLiteral("Morvane")));
    app.LoadSettings();
    EXPECT_EQ(app.m_nTheme, 0) << "eight bytes do not fit a DWORD";
    EXPECT_TRUE(app.m_strReportHeader.isEmpty()) << "longer than 255 characters";
    EXPECT_EQ(app.m_strErasurePersonName.size(), 255);
    EXPECT_EQ(app.m_nLanguage, 6);
    EXPECT_EQ(app.m_strSystemManufacturer, QStringLiteral("Morvane"));
}

TEST_F(SettingsTest, PasswordsAreStoredProtectedAndReadBack)
{
    // Both passwords hold characters outside ASCII, so the round trip also covers text whose UTF-8
    // and UTF-16 forms differ by more than zero bytes.
    const QString dbPassword = QStringLiteral("Db-S3cret-pässwörd");
    const QString cloudPassword = QStringLiteral("Cl0ud-geheim-日本");
    {
        // The writing application lives only in this block, so the search and the second
        // application below depend on what was stored and not on its members.
        CVantrellFileEraserApp app;
        app.InitRegistryDefaults();
        ASSERT_TRUE(app.WriteDatabaseSettings(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 3307,
                                              QStringLiteral("eraser"), dbPassword));
        ASSERT_TRUE(app.StoreProtectedPassword(QStringLiteral("Cloud Password"), cloudPassword));
    }
    for (const char* name : {"DataBase Password", "Cloud Password"}) {
        const auto v = reg::queryValue(HKCU, kErasureKey, QLatin1String(name));
        ASSERT_TRUE(v) << name;
        // The value type tells the two forms apart: Binary for a protected password, Sz for clear
        // or empty text.
        EXPECT_EQ(v->type, reg::Type::Binary) << name;
    }
    // Comparing with an empty list, instead of testing isEmpty, makes a failure print the paths of
    // the files that hold the password.
    EXPECT_EQ(filesHolding(home.path(), dbPassword), QStringList());
    EXPECT_EQ(filesHolding(home.path(), cloudPassword), QStringList());

    reg::resetForTests();   // as a new process would
    CVantrellFileEraserApp app;
    app.LoadSettings();
    EXPECT_EQ(app.m_strDbPassword, dbPassword);
    EXPECT_EQ(app.m_strCloudPassword, cloudPassword);
    EXPECT_EQ(app.m_strDbName, QStringLiteral("vtdb"));
    EXPECT_EQ(app.m_strDbHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(app.m_strDbUser, QStringLiteral("eraser"));
    EXPECT_EQ(app.m_nDbPort, 3307u);
}

TEST_F(SettingsTest, ClearPasswordIsUsedOnceAndThenStoredProtected)
{
    const QString password = QStringLiteral("left-in-the-clear-42");
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    reg::setValue(HKCU, kErasureKey, reg::Value::fromString(QStringLiteral("DataBase Password"), password));
    // This also proves that filesHolding can find the password in the hive. Without it, the empty
    // result expected later could come from a search that never matches.
    ASSERT_FALSE(filesHolding(home.configHome(), password).isEmpty()) << "the test must start with a clear value";

    // Loading has a side effect here: it takes over the clear text and writes the value back in
    // protected form, so the registry changes during a read.
    app.LoadSettings();
    EXPECT_EQ(app.m_strDbPassword, password);
    const auto v = reg::queryValue(HKCU, kErasureKey, QStringLiteral("DataBase Password"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, reg::Type::Binary);
    // The whole home is searched and not just the hive, so a copy of the old settings kept there
    // would fail the test too.
    EXPECT_EQ(filesHolding(home.path(), password), QStringList());

    // The second start has only the protected value to work from, which shows that the conversion
    // kept the password intact.
    reg::resetForTests();
    CVantrellFileEraserApp again;
    again.LoadSettings();
    EXPECT_EQ(again.m_strDbPassword, password);
}

TEST_F(SettingsTest, DamagedProtectedPasswordReadsAsEmpty)
{
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    ASSERT_TRUE(app.StoreProtectedPassword(QStringLiteral("DataBase Password"), QStringLiteral("abcdef")));
    auto v = reg::queryValue(HKCU, kErasureKey, QStringLiteral("DataBase Password"));
    ASSERT_TRUE(v);
    QByteArray blob = v->data;
    // XOR with 1 changes the byte whatever its value was, so the blob is certain to differ from
    // the stored one while its length stays the same.
    blob[blob.size() - 1] = char(blob[blob.size() - 1] ^ 0x01);
    reg::setValue(HKCU, kErasureKey, reg::Value::fromBinary(QStringLiteral("DataBase Password"), blob));
    // The old member value must not survive a failed read, or a password from an earlier load
    // would stay in use.
    app.m_strDbPassword = QStringLiteral("stale");
    app.LoadSettings();
    EXPECT_TRUE(app.m_strDbPassword.isEmpty());
}

TEST_F(SettingsTest, ApplicationProfileFlags)
{
    CVantrellFileEraserApp app;
    EXPECT_EQ(app.GetProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 0), 0);
    // A second default on the same missing entry shows that the caller's default is returned, and
    // that the first call did not store its own.
    EXPECT_EQ(app.GetProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 7), 7);
    ASSERT_TRUE(app.WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 1));
    EXPECT_EQ(app.GetProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 0), 1);

    const QString ini = home.configHome() + QStringLiteral("/Morvane/vantrell.ini");
    EXPECT_EQ(CVantrellFileEraserApp::ProfileFile(), ini);
    // A separate QSettings object reads the file, so the flag must already be on disk when
    // WriteProfileInt returns. The slash separates section and key.
    QSettings profile(ini, QSettings::IniFormat);
    EXPECT_EQ(profile.value(QStringLiteral("VTFApp/VTFRunOnce")).toInt(), 1);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[VTFApp]"));
    EXPECT_TRUE(text.contains("VTFRunOnce=1"));
}

TEST(AppObject, ScaleAndCloudEndpoint)
{
    // The second column counts only below 96 dpi, where the current scale is returned unchanged.
    // From there each step of 24 dpi adds 25 percent and values in between round down, so 119
    // gives 100 and 120 gives 125; from 192 upward the result stays at 200.
    const struct { int dpi, current, expected; } scales[] = {
        {95, 0, 0}, {95, 125, 125}, {96, 0, 100}, {119, 0, 100}, {120, 0, 125}, {143, 0, 125},
        {144, 0, 150}, {167, 0, 150}, {168, 0, 175}, {191, 0, 175}, {192, 0, 200}, {400, 0, 200},
    };
    for (const auto& c : scales)
        EXPECT_EQ(CVantrellFileEraserApp::ScalePercentForDpi(c.dpi, c.current), c.expected) << c.dpi;

    const QString prod = CVantrellFileEraserApp::CloudApiUrlForHost(CVantrellFileEraserApp::CloudProductionHost());
    const QString test = CVantrellFileEraserApp::CloudApiUrlForHost(CVantrellFileEraserApp::CloudTestHost());
    EXPECT_TRUE(prod.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(prod.endsWith(QStringLiteral("/api/VantrellFileIn/")));
    EXPECT_TRUE(test.endsWith(QStringLiteral("/api/VantrellFileIn/")));
    EXPECT_NE(prod, test);
    // Only the known hosts yield an address. The comparison is exact, so the production host in
    // capitals is refused as well, with an empty string as the answer.
    EXPECT_TRUE(CVantrellFileEraserApp::CloudApiUrlForHost(QStringLiteral("example.org")).isEmpty());
    EXPECT_TRUE(CVantrellFileEraserApp::CloudApiUrlForHost(CVantrellFileEraserApp::CloudProductionHost().toUpper()).isEmpty());
}

TEST(AppObject, UnattendedCommandLines)
{
    EXPECT_TRUE(CVantrellFileEraserApp::IsUnattendedCommandLine({QStringLiteral("2")}));
    EXPECT_TRUE(CVantrellFileEraserApp::IsUnattendedCommandLine({QStringLiteral("$VTFST-EraseTraces")}));
    EXPECT_FALSE(CVantrellFileEraserApp::IsUnattendedCommandLine({}));
    EXPECT_FALSE(CVantrellFileEraserApp::IsUnattendedCommandLine({QStringLiteral("/home/u/file.txt")}));
    // The argument has to match as a whole; one that merely begins with "2" does not count as
    // unattended.
    EXPECT_FALSE(CVantrellFileEraserApp::IsUnattendedCommandLine({QStringLiteral("22")}));
}

TEST(AppObject, FoldersLiveInTheUsersDataFolder)
{
    // The scratch home must be created before the application, whose constructor already works out
    // the folders checked below.
    testsupport::ScratchHome home;
    CVantrellFileEraserApp app;
    // The application folder ends in a slash and the executable folder does not, so code that
    // appends a file name has to treat the two differently.
    EXPECT_EQ(app.m_strAppFolder, home.dataHome() + QStringLiteral("/Vantrell/"));
    EXPECT_EQ(app.m_strExeFolder, home.dataHome() + QStringLiteral("/Vantrell"));
    EXPECT_EQ(app.m_strDiskpartFolder, home.dataHome() + QStringLiteral("/Vantrell/VTDISKPART/"));
    EXPECT_EQ(app.m_strReportRightLogoPath, home.dataHome() + QStringLiteral("/Vantrell/Images/right-logo.png"));
    EXPECT_EQ(app.m_nProcessMode, 2);
    EXPECT_FALSE(app.m_strExePath.isEmpty());
}

} // namespace

namespace {

// Maps the table's key to the registry path. Every key other than Erasure is taken as the product
// key, so a third kind would need its own case here.
const QString& keyOf(settings::Key key)
{
    return key == settings::Key::Erasure ? kErasureKey : kProductKey;
}

} // namespace

TEST_F(SettingsTest, FirstRunWritesTheDefaultsOfTheSettingsTable)
{
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    // Counts the saved settings, index 0 for the erasure key and 1 for the product key, for
    // comparison with the number of stored values at the end.
    int perKey[2] = {0, 0};
    for (const settings::Descriptor& d : settings::table()) {
        SCOPED_TRACE(d.name);
        const auto v = reg::queryValue(HKCU, keyOf(d.key), d.valueName());
        // Descriptors that are not saved describe values that are only read, so a first run must
        // not create them.
        if (!d.saved) {
            EXPECT_FALSE(v);
            continue;
        }
        ++perKey[d.key == settings::Key::Erasure ? 0 : 1];
        ASSERT_TRUE(v);
        if (d.type == settings::Type::Dword) {
            ASSERT_EQ(v->type, reg::Type::Dword);
            // The default comes from one of three sources: the system language, the member's own
            // value or a constant in the table. Members are read from the same object without a
            // LoadSettings in between, so they are not values read back from the registry.
            const uint32_t expected =
                d.from == settings::Default::SystemLanguage ? uint32_t(StringTable::systemLanguageIndex())
                : d.from == settings::Default::Member
                    ? (d.intMember ? uint32_t(app.*d.intMember) : app.*d.unsignedMember)
                    : d.dwordDefault;
            EXPECT_EQ(v->toDword(), expected);
        } else {
            // Passwords start empty, as plain empty text.
            ASSERT_EQ(v->type, reg::Type::Sz);
            EXPECT_EQ(v->toString(), d.from == settings::Default::Member ? app.*d.textMember : QString());
        }
    }
    // The first run writes nothing that the table does not describe.
    EXPECT_EQ(reg::values(HKCU, kErasureKey).size(), perKey[0]);
    EXPECT_EQ(reg::values(HKCU, kProductKey).size(), perKey[1]);
}

TEST_F(SettingsTest, EverySettingOfTheTableSurvivesSaveAndLoad)
{
    CVantrellFileEraserApp saved;
    saved.InitRegistryDefaults();
    QStringList names;
    int i = 0;
    for (const settings::Descriptor& d : settings::table()) {
        // Registry value names ignore case, so two names that differ only in case would overwrite
        // each other.
        EXPECT_FALSE(names.contains(d.valueName(), Qt::CaseInsensitive)) << d.name;
        names << d.valueName();
        ++i;
        if (!d.saved)
            continue;
        // The counter makes each value differ, so two settings that swapped places would be
        // noticed. Unsigned ones start above 4000000000, beyond the range of a signed int, and
        // texts carry quotes, a backslash and non-ASCII characters that the file format has to
        // bring back unchanged.
        if (d.intMember)
            saved.*d.intMember = 100 + i;
        else if (d.unsignedMember)
            saved.*d.unsignedMember = 4000000000u + unsigned(i);
        else
            saved.*d.textMember = QStringLiteral("value %1 \u00e9\u65e5 \"q\" \\ end").arg(i);
    }
    // Read-only values come from elsewhere.
    ASSERT_EQ(reg::setValue(HKCU, kProductKey, reg::Value::fromString(QStringLiteral("SystemManufacturer"),
                                                                    QStringLiteral("Morvane"))), reg::Success);
    // At this point the registry holds a manufacturer while the member in saved is empty. The save
    // must not carry that empty text over the stored value.
    ASSERT_TRUE(saved.SaveSettings());

    reg::resetForTests(); // from the file
    CVantrellFileEraserApp loaded;
    loaded.LoadSettings();
    // Texts that are not saved are left out of the comparison, because the two objects differ
    // there by design; the manufacturer is checked after the loop.
    for (const settings::Descriptor& d : settings::table()) {
        SCOPED_TRACE(d.name);
        if (d.intMember) {
            EXPECT_EQ(loaded.*d.intMember, saved.*d.intMember);
        } else if (d.unsignedMember) {
            EXPECT_EQ(loaded.*d.unsignedMember, saved.*d.unsignedMember);
        } else if (d.saved) {
            EXPECT_EQ(loaded.*d.textMember, saved.*d.textMember);
        }
        if (d.type == settings::Type::Password) {
            EXPECT_EQ(reg::queryValue(HKCU, kErasureKey, d.valueName())->type, reg::Type::Binary);
            EXPECT_TRUE(filesHolding(home.configHome(), saved.*d.textMember).isEmpty());
        }
    }
    EXPECT_EQ(loaded.m_strSystemManufacturer, QStringLiteral("Morvane"));
    EXPECT_EQ(saved.m_strSystemManufacturer, QString()) << "not written by a save";
}
