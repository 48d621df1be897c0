// The settings in the registry of the current user and the application profile: the table of
// settings, and from it the first-run defaults, loading into the application object and saving;
// the writers that the first-run page and the settings dialog use for values that need care
// (passwords).
#include "app/VantrellFileEraserApp.h"

#include "app/RegistryKeys.h"
#include "app/SettingsModel.h"
#include "app/StringIds.h"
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

namespace {

constexpr reg::Root HKCU = reg::Root::CurrentUser;

// Readers of one string value take at most this many bytes of data (255 UTF-16 characters).
constexpr int kMaxStringBytes = 510;

const QString kDbPassword = QStringLiteral("DataBase Password");

using settings::Default;
using settings::Descriptor;
using settings::Key;
using settings::Type;
using App = AppSettings;

Descriptor dword(const char* name, int App::*member, uint32_t def, Key key = Key::Erasure)
{
    Descriptor d{name, key, Type::Dword};
    d.dwordDefault = def;
    d.intMember = member;
    return d;
}

Descriptor udword(const char* name, unsigned App::*member, uint32_t def)
{
    Descriptor d{name, Key::Erasure, Type::Dword};
    d.dwordDefault = def;
    d.unsignedMember = member;
    return d;
}

Descriptor text(const char* name, QString App::*member, Default from = Default::Fixed,
                Type type = Type::Text, Key key = Key::Erasure)
{
    Descriptor d{name, key, type, from};
    d.textMember = member;
    return d;
}

const Descriptor kTable[] = {
    dword("Vantrell File Algorithm", &App::m_nAlgorithm, 0),
    dword("Vantrell File Verification", &App::m_nVerification, 0),
    dword("Junk Reminder", &App::m_nJunkReminder, 0),
    dword("Theme", &App::m_nTheme, 0),
    dword("Vantrell File EnableLoging", &App::m_bLoggingEnabled, 1),
    text("Log file path", &App::m_strLogFolder, Default::Member),
    text("Erasure Person Name", &App::m_strErasurePersonName),
    text("Erasure Person Department", &App::m_strErasurePersonDept),
    text("Validator Person Name", &App::m_strValidatorPersonName),
    text("Validator Person Department", &App::m_strValidatorPersonDept),
    text("Report Header", &App::m_strReportHeader),
    text("Technician Signature Path", &App::m_strTechnicianSignaturePath),
    text("Validator Signature Path", &App::m_strValidatorSignaturePath),
    text("Report Top Logo  Image Path", &App::m_strReportTopLogoPath, Default::Member),
    text("Report Watermark  Image Path", &App::m_strReportWatermarkPath),
    text("DataBase Name", &App::m_strDbName),
    text("DataBase Host Id", &App::m_strDbHost),
    udword("DataBase Port No", &App::m_nDbPort, 1),
    text("DataBase UserName", &App::m_strDbUser),
    text("DataBase Password", &App::m_strDbPassword, Default::Fixed, Type::Password),
    text("Cloud URL", &App::m_strCloudHost),
    text("Cloud UserID", &App::m_strCloudUserId),
    text("Cloud Password", &App::m_strCloudPassword, Default::Fixed, Type::Password),
    udword("CloudDummyId", &App::m_nCloudDummyId, 1),
    // Empty (this desktop) until the user chooses an installation on the Erase Traces tab.
    text("Trace Windows Installation", &App::m_strTraceInstallation),
    [] {
        Descriptor d = dword("Language", &App::m_nLanguage, 0, Key::Product);
        d.from = Default::SystemLanguage;
        return d;
    }(),
    [] {
        // Written with the system information, not by the settings.
        Descriptor d = text("SystemManufacturer", &App::m_strSystemManufacturer, Default::Fixed,
                            Type::Text, Key::Product);
        d.saved = false;
        return d;
    }(),
};

const QString& keyPath(Key key)
{
    return key == Key::Erasure ? kErasureKey : kProductKey;
}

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

// Adds the change that stores password protected for the user; false when it cannot be protected,
// and then the change removes the value: the clear text is never stored.
bool addPassword(reg::Batch& batch, const QString& valueName, const QString& password)
{
    if (password.isEmpty()) {
        batch.setValue(kErasureKey, reg::Value::fromString(valueName, QString()));
        return true;
    }
    const QByteArray sealed = platform::protectData(utf16Bytes(password));
    if (sealed.isEmpty()) {
        batch.deleteValue(kErasureKey, valueName);
        return false;
    }
    batch.setValue(kErasureKey, reg::Value::fromBinary(valueName, sealed));
    return true;
}

uint32_t dwordOf(const App& app, const Descriptor& d)
{
    return d.intMember ? uint32_t(app.*d.intMember) : app.*d.unsignedMember;
}

} // namespace

namespace settings {

std::span<const Descriptor> table()
{
    return kTable;
}

} // namespace settings

void CVantrellFileEraserApp::InitRegistryDefaults()
{
    // A key gets its defaults only when it does not exist at all: values that the user deleted
    // from an existing key stay deleted. The keys and all their defaults are written in one step,
    // so that no start can leave a key with only a part of them.
    const bool erasureKeyExists = reg::keyExists(HKCU, kErasureKey);
    const bool productKeyExists = reg::keyExists(HKCU, kProductKey);
    reg::Batch defaults;
    for (const Descriptor& d : kTable) {
        if (!d.saved || (d.key == Key::Erasure ? erasureKeyExists : productKeyExists))
            continue;
        const QString name = d.valueName();
        switch (d.from) {
        case Default::Fixed:
            defaults.setValue(keyPath(d.key), d.type == Type::Dword ? reg::Value::fromDword(name, d.dwordDefault)
                                                                    : reg::Value::fromString(name, QString()));
            break;
        case Default::Member:
            defaults.setValue(keyPath(d.key), d.type == Type::Dword ? reg::Value::fromDword(name, dwordOf(*this, d))
                                                                    : reg::Value::fromString(name, this->*d.textMember));
            break;
        case Default::SystemLanguage:
            defaults.setValue(keyPath(d.key),
                              reg::Value::fromDword(name, uint32_t(StringTable::systemLanguageIndex())));
            break;
        }
    }
    reg::commit(HKCU, defaults);
}

void CVantrellFileEraserApp::LoadSettings()
{
    const bool erasureKeyExists = reg::keyExists(HKCU, kErasureKey);
    const bool productKeyExists = reg::keyExists(HKCU, kProductKey);
    for (const Descriptor& d : kTable) {
        const QString& key = keyPath(d.key);
        const QString name = d.valueName();
        switch (d.type) {
        case Type::Dword: {
            // Without their key the numbers keep what they hold.
            if (!(d.key == Key::Erasure ? erasureKeyExists : productKeyExists))
                break;
            const std::optional<reg::Value> v = reg::queryValue(HKCU, key, name);
            const uint32_t value = v ? v->toDword() : 0;
            if (d.intMember)
                this->*d.intMember = int(value);
            else
                this->*d.unsignedMember = value;
            break;
        }
        case Type::Text:
            this->*d.textMember = readString(key, name);
            // A settings file without a log folder (or with an empty one) logs to the default
            // folder: an empty folder names no file that could be written.
            if (d.textMember == &CVantrellFileEraserApp::m_strLogFolder && m_strLogFolder.trimmed().isEmpty())
                m_strLogFolder = m_strAppFolder + QStringLiteral("VTLOGFILE");
            break;
        case Type::Password: {
            QString password;
            const std::optional<reg::Value> v = reg::queryValue(HKCU, key, name);
            if (v && v->type == reg::Type::Binary) {
                const std::optional<QByteArray> plain = platform::unprotectData(v->data);
                if (plain)
                    password = fromUtf16Bytes(*plain);
            } else if (v && (v->type == reg::Type::Sz || v->type == reg::Type::ExpandSz)) {
                // A password left in the clear by an earlier writer still works, and is stored
                // protected from now on.
                password = readString(key, name);
                if (!password.isEmpty())
                    StoreProtectedPassword(name, password);
            }
            this->*d.textMember = password;
            break;
        }
        }
    }
}

bool CVantrellFileEraserApp::SaveSettings()
{
    reg::Batch batch;
    bool protectedAll = true;
    for (const Descriptor& d : kTable) {
        if (!d.saved)
            continue;
        const QString name = d.valueName();
        switch (d.type) {
        case Type::Dword:
            batch.setValue(keyPath(d.key), reg::Value::fromDword(name, dwordOf(*this, d)));
            break;
        case Type::Text:
            batch.setValue(keyPath(d.key), reg::Value::fromString(name, this->*d.textMember));
            break;
        case Type::Password:
            protectedAll = addPassword(batch, name, this->*d.textMember) && protectedAll;
            break;
        }
    }
    return reg::commit(HKCU, batch) == reg::Success && protectedAll;
}

bool settings::applyDwordChanges(CVantrellFileEraserApp& app, std::initializer_list<DwordChange> changes)
{
    reg::Batch batch;
    bool any = false;
    for (const DwordChange& change : changes) {
        if (app.*change.member == change.value)
            continue;
        for (const Descriptor& d : kTable) {
            // The settings keys are opened, never created here: without its key a value is
            // neither stored nor taken over.
            if (d.intMember != change.member || !d.saved || !reg::keyExists(HKCU, keyPath(d.key)))
                continue;
            app.*change.member = change.value;
            batch.setValue(keyPath(d.key), reg::Value::fromDword(d.valueName(), uint32_t(change.value)));
            any = true;
        }
    }
    return !any || reg::commit(HKCU, batch) == reg::Success;
}

bool settings::applyTextChange(CVantrellFileEraserApp& app, QString AppSettings::*member, const QString& value)
{
    if (app.*member == value)
        return true;
    for (const Descriptor& d : kTable) {
        if (d.textMember != member || d.type != Type::Text || !d.saved || !reg::keyExists(HKCU, keyPath(d.key)))
            continue;
        reg::Batch batch;
        batch.setValue(keyPath(d.key), reg::Value::fromString(d.valueName(), value));
        if (reg::commit(HKCU, batch) != reg::Success)
            return false;
        app.*member = value;
        return true;
    }
    return false;
}

SettingsRecoveryNotice CVantrellFileEraserApp::TakeSettingsRecoveryNotice(const LanguageTexts& texts)
{
    SettingsRecoveryNotice notice;
    QStringList window;   // short sentences for the window
    QStringList log;      // the same with the files and every setting concerned, for the log

    if (const std::optional<reg::Recovery> user = reg::takeRecovery(HKCU)) {
        log << QString(texts.text(ids::kSettingsKeptAs))
                   .arg(user->hiveFile, user->keptAs.isEmpty() ? QStringLiteral("-") : user->keptAs);
        if (user->outcome == reg::Recovery::RestoredFromCopy) {
            // Values the copy does not hold read as 0 or empty: those are not what the user chose.
            QStringList missing;
            for (const Descriptor& d : kTable)
                if (d.saved && !reg::queryValue(HKCU, keyPath(d.key), d.valueName()))
                    missing << d.valueName();
            if (missing.isEmpty()) {
                window << texts.text(ids::kSettingsAllRestored);
            } else {
                window << QString(texts.text(ids::kSettingsNotInCopy)).arg(missing.join(QStringLiteral(", ")));
            }
        } else {
            window << texts.text(ids::kSettingsAllLost);
        }
        log << window;
        const int language = texts.language;
        const QString use = QString(texts.text(ids::kErasuresUse))
                                .arg(texts.text(ids::kAlgorithm), GetAlgorithmName(m_nAlgorithm, language),
                                     texts.text(ids::kVerification),
                                     GetVerificationName(m_nVerification, language));
        window << use;
        log << use;
    }
    if (const std::optional<reg::Recovery> machine = reg::takeRecovery(reg::Root::LocalMachine)) {
        const QString what = texts.text(machine->outcome == reg::Recovery::RestoredFromCopy
                                            ? ids::kMachineSettingsRestored : ids::kMachineSettingsLost);
        window << what;
        log << QString(texts.text(ids::kSettingsKeptAs))
                   .arg(machine->hiveFile, machine->keptAs.isEmpty() ? QStringLiteral("-") : machine->keptAs)
            << what;
    }
    if (window.isEmpty())
        return notice;
    notice.detail = texts.text(ids::kSettingsUnreadable);
    notice.main = window.join(QLatin1Char(' '));
    notice.logText = notice.detail + QLatin1Char(' ') + log.join(QLatin1Char(' '));
    return notice;
}

bool CVantrellFileEraserApp::StoreProtectedPassword(const QString& valueName, const QString& password)
{
    reg::Batch batch;
    const bool sealed = addPassword(batch, valueName, password);
    return reg::commit(HKCU, batch) == reg::Success && sealed;
}

bool CVantrellFileEraserApp::WriteDatabaseSettings(const QString& name, const QString& host, int port,
                                                   const QString& user, const QString& password)
{
    if (!reg::keyExists(HKCU, kErasureKey))
        return false;
    reg::Batch batch;
    batch.setValue(kErasureKey, reg::Value::fromString(QStringLiteral("DataBase Name"), name));
    batch.setValue(kErasureKey, reg::Value::fromString(QStringLiteral("DataBase Host Id"), host));
    batch.setValue(kErasureKey, reg::Value::fromDword(QStringLiteral("DataBase Port No"), uint32_t(port)));
    batch.setValue(kErasureKey, reg::Value::fromString(QStringLiteral("DataBase UserName"), user));
    const bool sealed = addPassword(batch, kDbPassword, password);
    return reg::commit(HKCU, batch) == reg::Success && sealed;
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

bool CVantrellFileEraserApp::WriteCloudSettings(const QString* host, const QString& userId,
                                                const QString& password)
{
    if (!reg::keyExists(HKCU, kErasureKey))
        return false;
    reg::Batch batch;
    if (host)
        batch.setValue(kErasureKey, reg::Value::fromString(QStringLiteral("Cloud URL"), *host));
    batch.setValue(kErasureKey, reg::Value::fromString(QStringLiteral("Cloud UserID"), userId));
    const bool sealed = addPassword(batch, QStringLiteral("Cloud Password"), password);
    return reg::commit(HKCU, batch) == reg::Success && sealed;
}
