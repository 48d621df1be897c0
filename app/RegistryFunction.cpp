#include "app/RegistryFunction.h"

using namespace platform::registry;

namespace {

constexpr qsizetype kStringBufferBytes = 510; // 255 UTF-16 characters
constexpr qsizetype kMaxKeyNameChars = 1023;  // the enumeration buffer holds 1024 with the zero

} // namespace

QString ReadRegistryString(Root root, const QString& keyPath, const QString& valueName)
{
    const std::optional<Value> v = queryValue(root, keyPath, valueName);
    if (!v || v->data.size() > kStringBufferBytes)
        return {};
    // Whatever the type, the bytes are taken as UTF-16 text up to the first zero.
    Value asText = *v;
    asText.data.truncate(asText.data.size() & ~qsizetype(1));
    return asText.toString();
}

QString ReadRegistryString64(Root root, const QString& keyPath, const QString& valueName)
{
    return ReadRegistryString(root, keyPath, valueName);
}

QString FindSubkeyContaining(const QString& keyPath, const QString& text)
{
    QString found;
    for (const QString& name : subkeyNames(Root::LocalMachine, keyPath))
        if (name.size() <= kMaxKeyNameChars && name.contains(text, Qt::CaseSensitive))
            found = name; // a later match replaces an earlier one
    return found;
}

QString FindSubkeyContaining64(const QString& keyPath, const QString& text)
{
    return FindSubkeyContaining(keyPath, text);
}

int CRegistryFunction::EnumerateSubkeys(Root root, const QString& keyPath)
{
    for (const QString& name : subkeyNames(root, keyPath))
        if (name.size() <= kMaxKeyNameChars) // a name the buffer cannot take is skipped
            nameList.append(name);
    return 1;
}

int CRegistryFunction::EnumerateValueNames(Root root, const QString& keyPath)
{
    for (const Value& v : values(root, keyPath))
        if (v.type == Type::Sz || v.type == Type::Dword)
            nameList.append(v.name);
    return 1;
}

int CRegistryFunction::ClearNameList()
{
    nameList.clear();
    return 1;
}
