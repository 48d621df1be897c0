#pragma once
// The settings that live in the registry of the current user, one descriptor each. Loading,
// first-run defaults, saving and the settings pages all go through this table, so that a setting
// is named once.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "app/AppSettings.h"

class CVantrellFileEraserApp;

namespace settings {

enum class Key {
    Erasure,   // kErasureKey (app/RegistryKeys.h)
    Product,   // kProductKey
};

enum class Type {
    Dword,     // REG_DWORD into an int or unsigned member
    Text,      // REG_SZ of at most 255 characters
    Password,  // stored protected for the user (REG_BINARY), empty as an empty REG_SZ
};

// Where the first-run value of a setting comes from.
enum class Default {
    Fixed,           // dwordDefault, or empty text
    Member,          // the member's value when the defaults are written (folders of this user)
    SystemLanguage,  // the system's language when the program has a table for it
};

struct Descriptor
{
    const char* name;   // value name exactly as stored (case and blanks)
    Key key;
    Type type;
    Default from = Default::Fixed;
    uint32_t dwordDefault = 0;
    int AppSettings::*intMember = nullptr;
    unsigned AppSettings::*unsignedMember = nullptr;
    QString AppSettings::*textMember = nullptr;
    // False for values that something else writes (read here, never written here).
    bool saved = true;

    QString valueName() const { return QLatin1String(name); }
};

// Every setting, in the order the first run writes them.
std::span<const Descriptor> table();

// A new value for a number setting of the table.
struct DwordChange
{
    int AppSettings::*member;
    int value;
};
// Stores the changes whose value differs from the member, in the member and with one write of
// the hive; values that did not change are not written, and a value whose key does not exist is
// neither written nor taken over. False when the hive could not be written (the members then
// keep the new values).
bool applyDwordChanges(CVantrellFileEraserApp& app, std::initializer_list<DwordChange> changes);

// The same for one text setting of the table.
bool applyTextChange(CVantrellFileEraserApp& app, QString AppSettings::*member, const QString& value);

} // namespace settings
