#pragma once
// Emulated Windows registry.
//
// Keys are paths of names separated by '\\'; names of keys and values compare case-insensitively
// and keep the case they were created with. Each hive lives in one text file in regedit's export
// format ("Windows Registry Editor Version 5.00", UTF-16LE with BOM), written atomically after
// every change (under an exclusive lock on "<hive>.lock", so that two processes that change the
// same hive do not undo each other's changes):
//   HKEY_CURRENT_USER  -> $XDG_CONFIG_HOME/Morvane/user.reg
//   HKEY_LOCAL_MACHINE -> $XDG_CONFIG_HOME/Morvane/machine.reg (this user's view of the machine hive)
//   HKEY_USERS         -> holds one hive, the acting user's, under his SID (actingUserSid()): the
//                         same hive as HKEY_CURRENT_USER. Other SIDs name no hive here; the top of
//                         HKEY_USERS can be listed but not changed.
// Every save also writes the same bytes to "<hive>.lastgood", the last good copy. A hive file that
// does not parse to its end (damaged, or cut short: a last line without its line end, or the
// leading part of the last good copy) is never used or saved back: it is moved aside to
// "<hive>.unreadable" and the last good copy takes its place; without a good copy the hive starts
// empty. Either way the recovery is recorded for takeRecovery(), so that the program can say which
// settings were restored and which were lost. Hive files and their copies are mode 0600.
// The file location is read from the environment when a hive is first used; resetForTests()
// forgets loaded hives so a test can point XDG_CONFIG_HOME elsewhere.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform::registry {

enum class Root { CurrentUser, LocalMachine, Users };

// The SID that stands for a Linux user, stable per uid, and the one of the user this process runs
// as.
QString userSid(uint32_t uid);
QString actingUserSid();

// Value types with their Windows numbers.
enum class Type : uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    MultiSz = 7,
    Qword = 11,
};

struct Value
{
    QString name;       // empty name is the key's default value
    Type type = Type::None;
    QByteArray data;    // raw data as Windows stores it (REG_SZ: UTF-16LE, with or without the terminating zero)

    // Convenience views of data.
    QString toString() const;          // REG_SZ / REG_EXPAND_SZ: text up to the first zero
    QStringList toStringList() const;  // REG_MULTI_SZ
    uint32_t toDword() const;          // 0 when data is not 4 bytes
    uint64_t toQword() const;

    static Value fromString(const QString& name, const QString& text, Type type = Type::Sz,
                            bool withTerminator = false);
    static Value fromDword(const QString& name, uint32_t v);
    static Value fromQword(const QString& name, uint64_t v);
    static Value fromBinary(const QString& name, const QByteArray& bytes);
    static Value fromMultiString(const QString& name, const QStringList& items);
};

// Status codes follow the Win32 ones the callers test for.
enum Status : long {
    Success = 0,
    FileNotFound = 2,   // ERROR_FILE_NOT_FOUND: key or value missing
    AccessDenied = 5,
    NoMoreItems = 259,
    InvalidParameter = 87, // a key name with a line break, which the hive file cannot hold
    IoError = 1117,     // hive file could not be written
};

bool keyExists(Root root, const QString& keyPath);
// Creates the key and its missing parents. Returns Success, InvalidParameter or IoError.
long createKey(Root root, const QString& keyPath);
// Deletes the key with all its subkeys and values (FileNotFound when it is missing).
long deleteKeyTree(Root root, const QString& keyPath);

std::optional<Value> queryValue(Root root, const QString& keyPath, const QString& valueName);
// Creates the key when needed.
long setValue(Root root, const QString& keyPath, const Value& value);
long deleteValue(Root root, const QString& keyPath, const QString& valueName);

// Changes to one hive that are stored together: commit() applies them in the order they were
// added and writes the hive once, so that all of them are stored or none. A value set creates its
// key when needed; deleting a value or a key that is not there (any more) changes nothing.
class Batch
{
public:
    void setValue(const QString& keyPath, const Value& value);
    void setValues(const QString& keyPath, const QList<Value>& values);
    void deleteValue(const QString& keyPath, const QString& valueName);
    // The key with all its subkeys and values.
    void deleteKey(const QString& keyPath);

    bool isEmpty() const { return m_changes.isEmpty(); }
    qsizetype size() const { return m_changes.size(); }
    void clear() { m_changes.clear(); }

    struct Change
    {
        enum Kind { SetValue, DeleteValue, DeleteKey };
        Kind kind = SetValue;
        QString keyPath;
        Value value; // DeleteValue: only the name
    };
    const QList<Change>& changes() const { return m_changes; }

private:
    QList<Change> m_changes;
};
// Success (also for an empty batch, which writes nothing); InvalidParameter for a key path with a
// line break and AccessDenied for deleting the root of the hive, with nothing applied; IoError when
// the hive could not be written, with nothing stored.
long commit(Root root, const Batch& batch);
// A batch of several values of one key.
long setValues(Root root, const QString& keyPath, const QList<Value>& values);

// Names in enumeration order (the order in which they were created).
QStringList subkeyNames(Root root, const QString& keyPath);
QList<Value> values(Root root, const QString& keyPath);

// Path of the hive file of root.
QString hiveFile(Root root);
// Path of the last good copy of that hive file.
QString lastGoodFile(Root root);

// What became of a hive file that could not be used.
struct Recovery
{
    enum Outcome { RestoredFromCopy, Lost };
    Outcome outcome = Lost;
    QString hiveFile;     // the hive file that was damaged
    QString keptAs;       // where the damaged file was moved (empty when it could not be moved)
    QString problem;      // why it was refused, for messages and the log (English, technical)
};
// The recovery of root's hive since the last call, if any (the first one when there were several),
// and forgets it.
std::optional<Recovery> takeRecovery(Root root);
// Re-reads hives from their files at next use (tests, and other processes' changes).
void resetForTests();

} // namespace platform::registry
