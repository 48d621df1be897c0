// The settings in the registry of the current user and the application profile: first-run
// defaults, loading into the application object, and the writers that the first-run page and the
// settings dialog use for values that need care (passwords).
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include "app/StringTable.h"
#include "app/Texts.h"
#include "platform/DataProtection.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace reg = platform::registry;

const QString CVantrellFileEraserApp::kErasureKey = QStringLiteral("Software\\Morvane\\Vantrell File Erasure");
const QString CVantrellFileEraserApp::kProductKey = QStringLiteral("Software\\Morvane\\Vantrell File");

namespace {

constexpr reg::Root HKCU = reg::Root::CurrentUser;

// Readers of one string value take at most this many bytes of data (255 UTF-16 characters).
constexpr int kMaxStringBytes = 510;

const QString kDbPassword = QStringLiteral("DataBase Password");
const QString kCloudPassword = QStringLiteral("Cloud Password");

struct DwordSetting
{
    const char* name;
    int CVantrellFileEraserApp::*intMember;
    unsigned CVantrellFileEraserApp::*unsignedMember;
};

// Read in this order; first-run defaults are written by InitRegistryDefaults.
const DwordSetting kDwordSettings[] = {
    {"Vantrell File Algorithm", &CVantrellFileEraserApp::m_nAlgorithm, nullptr},
    {"Vantrell File Verification", &CVantrellFileEraserApp::m_nVerification, nullptr},
    {"Junk Reminder", &CVantrellFileEraserApp::m_nJunkReminder, nullptr},
    {"Theme", &CVantrellFileEraserApp::m_nTheme, nullptr},
    {"Vantrell File EnableLoging", &CVantrellFileEraserApp::m_bLoggingEnabled, nullptr},
    {"DataBase Port No", nullptr, &CVantrellFileEraserApp::m_nDbPort},
    {"CloudDummyId", nullptr, &CVantrellFileEraserApp::m_nCloudDummyId},
};

struct StringSetting
{
    const char* name;
    QString CVantrellFileEraserApp::*member;
    bool isPassword;
};

const StringSetting kStringSettings[] = {
    {"Log file path", &CVantrellFileEraserApp::m_strLogFolder, false},
    {"Cloud URL", &CVantrellFileEraserApp::m_strCloudHost, false},
    {"Cloud UserID", &CVantrellFileEraserApp::m_strCloudUserId, false},
    {"Cloud Password", &CVantrellFileEraserApp::m_strCloudPassword, true},
    {"DataBase Name", &CVantrellFileEraserApp::m_strDbName, false},
    {"DataBase Host Id", &CVantrellFileEraserApp::m_strDbHost, false},
    {"DataBase UserName", &CVantrellFileEraserApp::m_strDbUser, false},
    {"DataBase Password", &CVantrellFileEraserApp::m_strDbPassword, true},
    {"Erasure Person Name", &CVantrellFileEraserApp::m_strErasurePersonName, false},
    {"Erasure Person Department", &CVantrellFileEraserApp::m_strErasurePersonDept, false},
    {"Validator Person Name", &CVantrellFileEraserApp::m_strValidatorPersonName, false},
    {"Validator Person Department", &CVantrellFileEraserApp::m_strValidatorPersonDept, false},
    {"Technician Signature Path", &CVantrellFileEraserApp::m_strTechnicianSignaturePath, false},
    {"Validator Signature Path", &CVantrellFileEraserApp::m_strValidatorSignaturePath, false},
    {"Report Top Logo  Image Path", &CVantrellFileEraserApp::m_strReportTopLogoPath, false},
    {"Report Watermark  Image Path", &CVantrellFileEraserApp::m_strReportWatermarkPath, false},
    {"Report Header", &CVantrellFileEraserApp::m_strReportHeader, false},
};

// Texts of the notice about settings files that could not be read.
constexpr int kHiveUnreadableId = 9600;      // "The settings file could not be read to its end."
constexpr int kAllRestoredId = 9601;         // "All settings were restored from their last good copy."
constexpr int kNotInCopyId = 9602;           // "Not in the last good copy, back at their defaults: %1"
constexpr int kAllLostId = 9603;             // "No good copy ... all settings are lost ..."
constexpr int kErasuresUseId = 9604;         // "Erasures use %1 : %2, %3 : %4."
constexpr int kHiveKeptAsId = 9605;          // "Settings file: %1, kept as: %2"
constexpr int kMachineRestoredId = 9608;     // "The machine settings (drive letters) were restored ..."
constexpr int kMachineLostId = 9609;         // "No good copy of the machine settings ..."
constexpr int kAlgorithmLabelId = 427;       // "Algorithm"
constexpr int kVerificationLabelId = 150;    // "Verification"

QString readString(const QString& key, const QString& name)
{
    const std::optional<reg::Value> v = reg::queryValue(HKCU, key, name);
    if (!v || v->data.size() > kMaxStringBytes)
        return QString();
    return v->toString();
}

QByteArray utf16Bytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString fromUtf16Bytes(const QByteArray& bytes)
{
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

} // namespace

void CVantrellFileEraserApp::InitRegistryDefaults()
{
    // The erasure key gets its defaults only when it does not exist at all: values that the user
    // deleted from an existing key stay deleted. The key and all its defaults are written in one
    // step, so that no start can leave the key with only a part of them.
    if (!reg::keyExists(HKCU, kErasureKey)) {
        QList<reg::Value> defaults;
        auto dword = [&defaults](const char* name, uint32_t v) {
            defaults.append(reg::Value::fromDword(QLatin1String(name), v));
        };
        auto sz = [&defaults](const char* name, const QString& text = QString()) {
            defaults.append(reg::Value::fromString(QLatin1String(name), text));
        };
        dword("Vantrell File Algorithm", 0);
        dword("Vantrell File Verification", 0);
        dword("Junk Reminder", 0);
        dword("Theme", 0);
        dword("Vantrell File EnableLoging", 1);
        sz("Log file path", m_strLogFolder);
        sz("Erasure Person Name");
        sz("Erasure Person Department");
        sz("Validator Person Name");
        sz("Validator Person Department");
        sz("Report Header");
        sz("Technician Signature Path");
        sz("Validator Signature Path");
        sz("Report Top Logo  Image Path", m_strReportTopLogoPath);
        sz("Report Watermark  Image Path");
        sz("DataBase Name");
        sz("DataBase Host Id");
        dword("DataBase Port No", 1);
        sz("DataBase UserName");
        sz("DataBase Password");
        sz("Cloud URL");
        sz("Cloud UserID");
        sz("Cloud Password");
        dword("CloudDummyId", 1);
        reg::setValues(HKCU, kErasureKey, defaults);
    }

    // The first start speaks the system's language when the program has a table for it.
    if (!reg::keyExists(HKCU, kProductKey))
        reg::setValue(HKCU, kProductKey,
                      reg::Value::fromDword(QStringLiteral("Language"),
                                            uint32_t(StringTable::systemLanguageIndex())));
}

void CVantrellFileEraserApp::LoadSettings()
{
    if (reg::keyExists(HKCU, kErasureKey)) {
        for (const DwordSetting& d : kDwordSettings) {
            const std::optional<reg::Value> v = reg::queryValue(HKCU, kErasureKey, QLatin1String(d.name));
            const uint32_t value = v ? v->toDword() : 0;
            if (d.intMember)
                this->*d.intMember = int(value);
            else
                this->*d.unsignedMember = value;
        }
    }
    if (reg::keyExists(HKCU, kProductKey)) {
        const std::optional<reg::Value> v = reg::queryValue(HKCU, kProductKey, QStringLiteral("Language"));
        m_nLanguage = v ? int(v->toDword()) : 0;
    }

    for (const StringSetting& s : kStringSettings) {
        const QString name = QLatin1String(s.name);
        if (!s.isPassword) {
            this->*s.member = readString(kErasureKey, name);
            continue;
        }
        QString password;
        const std::optional<reg::Value> v = reg::queryValue(HKCU, kErasureKey, name);
        if (v && v->type == reg::Type::Binary) {
            const std::optional<QByteArray> plain = platform::unprotectData(v->data);
            if (plain)
                password = fromUtf16Bytes(*plain);
        } else if (v && (v->type == reg::Type::Sz || v->type == reg::Type::ExpandSz)) {
            // A password left in the clear by an earlier writer still works, and is stored
            // protected from now on.
            password = readString(kErasureKey, name);
            if (!password.isEmpty())
                StoreProtectedPassword(name, password);
        }
        this->*s.member = password;
    }
    m_strSystemManufacturer = readString(kProductKey, QStringLiteral("SystemManufacturer"));
}

SettingsRecoveryNotice CVantrellFileEraserApp::TakeSettingsRecoveryNotice()
{
    SettingsRecoveryNotice notice;
    QStringList window;   // short sentences for the window
    QStringList log;      // the same with the files and every setting concerned, for the log

    if (const std::optional<reg::Recovery> user = reg::takeRecovery(HKCU)) {
        log << QString(LoadStringCurrent(kHiveKeptAsId))
                   .arg(user->hiveFile, user->keptAs.isEmpty() ? QStringLiteral("-") : user->keptAs);
        if (user->outcome == reg::Recovery::RestoredFromCopy) {
            // Values the copy does not hold read as 0 or empty: those are not what the user chose.
            QStringList missing;
            for (const DwordSetting& d : kDwordSettings)
                if (!reg::queryValue(HKCU, kErasureKey, QLatin1String(d.name)))
                    missing << QLatin1String(d.name);
            if (!reg::queryValue(HKCU, kProductKey, QStringLiteral("Language")))
                missing << QStringLiteral("Language");
            for (const StringSetting& st : kStringSettings)
                if (!reg::queryValue(HKCU, kErasureKey, QLatin1String(st.name)))
                    missing << QLatin1String(st.name);
            if (missing.isEmpty()) {
                window << LoadStringCurrent(kAllRestoredId);
            } else {
                window << QString(LoadStringCurrent(kNotInCopyId)).arg(missing.join(QStringLiteral(", ")));
            }
        } else {
            window << LoadStringCurrent(kAllLostId);
        }
        log << window;
        const QString use = QString(LoadStringCurrent(kErasuresUseId))
                                .arg(LoadStringCurrent(kAlgorithmLabelId), GetAlgorithmName(m_nAlgorithm),
                                     LoadStringCurrent(kVerificationLabelId), GetVerificationName(m_nVerification));
        window << use;
        log << use;
    }
    if (const std::optional<reg::Recovery> machine = reg::takeRecovery(reg::Root::LocalMachine)) {
        const QString what = LoadStringCurrent(machine->outcome == reg::Recovery::RestoredFromCopy
                                                   ? kMachineRestoredId : kMachineLostId);
        window << what;
        log << QString(LoadStringCurrent(kHiveKeptAsId))
                   .arg(machine->hiveFile, machine->keptAs.isEmpty() ? QStringLiteral("-") : machine->keptAs)
            << what;
    }
    if (window.isEmpty())
        return notice;
    notice.detail = LoadStringCurrent(kHiveUnreadableId);
    notice.main = window.join(QLatin1Char(' '));
    notice.logText = notice.detail + QLatin1Char(' ') + log.join(QLatin1Char(' '));
    return notice;
}

bool CVantrellFileEraserApp::StoreProtectedPassword(const QString& valueName, const QString& password)
{
    if (password.isEmpty())
        return reg::setValue(HKCU, kErasureKey, reg::Value::fromString(valueName, QString())) == reg::Success;
    const QByteArray sealed = platform::protectData(utf16Bytes(password));
    if (sealed.isEmpty()) {
        // Never fall back to the clear text: remove what was there instead.
        reg::deleteValue(HKCU, kErasureKey, valueName);
        return false;
    }
    return reg::setValue(HKCU, kErasureKey, reg::Value::fromBinary(valueName, sealed)) == reg::Success;
}

bool CVantrellFileEraserApp::WriteDatabaseSettings(const QString& name, const QString& host, int port,
                                                   const QString& user, const QString& password)
{
    if (!reg::keyExists(HKCU, kErasureKey))
        return false;
    bool ok = reg::setValue(HKCU, kErasureKey, reg::Value::fromString(QStringLiteral("DataBase Name"), name)) == reg::Success;
    ok = reg::setValue(HKCU, kErasureKey, reg::Value::fromString(QStringLiteral("DataBase Host Id"), host)) == reg::Success && ok;
    ok = reg::setValue(HKCU, kErasureKey, reg::Value::fromDword(QStringLiteral("DataBase Port No"), uint32_t(port))) == reg::Success && ok;
    ok = reg::setValue(HKCU, kErasureKey, reg::Value::fromString(QStringLiteral("DataBase UserName"), user)) == reg::Success && ok;
    ok = StoreProtectedPassword(kDbPassword, password) && ok;
    return ok;
}

// ---- application profile ------------------------------------------------------------------------

QString CVantrellFileEraserApp::ProfileFile()
{
    return platform::knownfolders::configHome() + QStringLiteral("/Morvane/vantrell.ini");
}

int CVantrellFileEraserApp::GetProfileInt(const QString& section, const QString& entry, int defaultValue) const
{
    QSettings profile(ProfileFile(), QSettings::IniFormat);
    bool ok = false;
    const int v = profile.value(section + QLatin1Char('/') + entry).toInt(&ok);
    return ok ? v : defaultValue;
}

bool CVantrellFileEraserApp::WriteProfileInt(const QString& section, const QString& entry, int value)
{
    QDir().mkpath(QFileInfo(ProfileFile()).absolutePath());
    // The profile is the program's own data, mode 0600 like the hives: create it so before the
    // settings writer replaces it (which keeps the mode of the file it replaces).
    const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(ProfileFile());
    if (!file.exists()) {
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privateMode))
            file.close();
    } else if (file.permissions() & ~(privateMode | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        file.setPermissions(privateMode);
    }
    QSettings profile(ProfileFile(), QSettings::IniFormat);
    profile.setValue(section + QLatin1Char('/') + entry, value);
    profile.sync();
    return profile.status() == QSettings::NoError;
}
