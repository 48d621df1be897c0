#pragma once
// Small registry readers and enumerations used by the settings loader, the system information,
// the help links and the trace scanners, on top of the emulated registry.
//
// They never report errors: a missing key or value, or a value too long for the reader's
// buffer, gives an empty text, no match or no names. Linux has one registry view, so the "64"
// variants read the same keys as the others.

#include "platform/Registry.h"

#include <QString>
#include <QStringList>

// Text of a value read into a zeroed buffer of 255 UTF-16 characters (510 bytes): the data up to
// its first zero character. Empty when the key or value is missing or the data is longer than
// the buffer; the value's type is not looked at. An empty value name reads the default value.
QString ReadRegistryString(platform::registry::Root root, const QString& keyPath, const QString& valueName);
QString ReadRegistryString64(platform::registry::Root root, const QString& keyPath, const QString& valueName);

// Name of the subkey of HKEY_LOCAL_MACHINE\keyPath whose name contains text (case-sensitive);
// the last one in enumeration order when several do; empty when none does.
QString FindSubkeyContaining(const QString& keyPath, const QString& text);
QString FindSubkeyContaining64(const QString& keyPath, const QString& text);

// Base of the application object and of the trace scanners: a name list that the enumerations
// append to. Nothing empties the list but ClearNameList (or its owner).
class CRegistryFunction
{
public:
    // Appends the names of the key's subkeys, in enumeration order. Always 1.
    int EnumerateSubkeys(platform::registry::Root root, const QString& keyPath);
    // Appends the names of the key's REG_SZ and REG_DWORD values, in enumeration order. Always 1.
    int EnumerateValueNames(platform::registry::Root root, const QString& keyPath);
    // Empties the name list. Always 1.
    int ClearNameList();

    QStringList nameList;
};
