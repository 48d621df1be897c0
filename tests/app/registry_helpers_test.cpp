/*
 * Writes keys and values through platform::registry and reads them back with the helper functions
 * and CRegistryFunction. The tests pin down the size limit of string reads, where a text ends,
 * which subkey a search picks and how name lists grow. The store is reset before and after each
 * test, so none sees the keys of another. A failed read or search shows only as an empty string,
 * and an enumeration of a missing key still returns 1.
 */
#include "app/RegistryKeys.h"
#include "app/RegistryFunction.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform::registry;

namespace {

class RegistryHelpers : public ::testing::Test
{
protected:
    void SetUp() override { resetForTests(); }
    void TearDown() override { resetForTests(); }
    // Constructed before SetUp and destroyed after TearDown, so both resets run while the scratch
    // home is in place.
    testsupport::ScratchHome home;
};


} // namespace

TEST_F(RegistryHelpers, StringLengthAgainstTheReadBuffer)
{
    struct Case
    {
        int chars;
        bool terminator;
        // True while the stored data, two bytes per character plus two for a terminator, stays
        // within 510 bytes.
        bool readsWhole;
    } cases[] = {
        {0, true, true},
        {1, true, true},
        {254, true, true},    // 510 bytes: fits exactly
        {255, true, false},   // 512 bytes: too long, reads empty
        {255, false, true},   // 510 bytes without the zero
        {256, false, false},
        {1000, true, false},
    };
    for (const Case& c : cases) {
        const QString text(c.chars, QChar(u'ß'));
        // The suffix keeps the two cases of 255 characters apart, as "V255z" and "V255".
        const QString name = QString("V%1%2").arg(c.chars).arg(c.terminator ? "z" : "");
        ASSERT_EQ(setValue(Root::CurrentUser, kProductKey, Value::fromString(name, text, Type::Sz, c.terminator)), Success);
        const QString got = ReadRegistryString(Root::CurrentUser, kProductKey, name);
        SCOPED_TRACE(name.toStdString());
        // A value that is too long is not cut to the buffer: the result is empty, just as for a
        // missing value.
        EXPECT_EQ(got, c.readsWhole ? text : QString());
        EXPECT_EQ(ReadRegistryString64(Root::CurrentUser, kProductKey, name), got);
    }
}

TEST_F(RegistryHelpers, TextEndsAtTheFirstZeroWhateverTheType)
{
    // The length 8 is needed because the literal contains zeros. Read as UTF-16 the bytes are a,
    // b, zero, c, so the text ends after "ab".
    setValue(Root::CurrentUser, kProductKey, Value{"Embedded", Type::Sz, QByteArray("a\0b\0\0\0c\0", 8)});
    // Comes back with %HOME% still in it: the reader does not expand variables, even for this
    // type.
    setValue(Root::CurrentUser, kProductKey, Value::fromString("Expand", "%HOME%/x", Type::ExpandSz, true));
    setValue(Root::CurrentUser, kProductKey, Value::fromDword("Dword", 0x00420041)); // bytes 41 00 42 00
    setValue(Root::CurrentUser, kProductKey, Value::fromMultiString("Multi", {"first", "second"}));
    // An empty name addresses the default value of the key.
    setValue(Root::CurrentUser, kProductKey, Value::fromString("", "default text", Type::Sz, true));
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey, "Embedded"), "ab");
    // Value names are found regardless of case, unlike the text searched for by
    // FindSubkeyContaining.
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey, "embedded"), "ab");
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey, "Expand"), "%HOME%/x");
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey, "Dword"), "AB");
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey, "Multi"), "first");
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey, ""), "default text");
}

TEST_F(RegistryHelpers, MissingKeyOrValueReadsEmpty)
{
    // Creates the key without values, so the first read misses only the value, the second the key,
    // and the third looks under the other root.
    createKey(Root::CurrentUser, kProductKey);
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey, "Nothing"), QString());
    EXPECT_EQ(ReadRegistryString(Root::CurrentUser, kProductKey + "\\Missing", "Nothing"), QString());
    EXPECT_EQ(ReadRegistryString(Root::LocalMachine, kProductKey, "Nothing"), QString());
}

TEST_F(RegistryHelpers, FindSubkeyContainingTakesTheLastMatch)
{
    const QString base = "SOFTWARE\\Vendor\\Products";
    for (const char* name : {"Alpha 1.0", "Microsoft.MicrosoftEdge_1", "Beta", "Microsoft.MicrosoftEdge_2", "Gamma"})
        ASSERT_EQ(createKey(Root::LocalMachine, base + "\\" + name), Success);
    // Both Edge names contain the text and the later one wins. A search that stopped at the first
    // hit would return the name ending in _1.
    EXPECT_EQ(FindSubkeyContaining(base, "MicrosoftEdge"), "Microsoft.MicrosoftEdge_2");
    EXPECT_EQ(FindSubkeyContaining64(base, "MicrosoftEdge"), "Microsoft.MicrosoftEdge_2");
    EXPECT_EQ(FindSubkeyContaining(base, "microsoftedge"), QString()) << "case-sensitive";
    // The text may stand anywhere in the name, not just at its start.
    EXPECT_EQ(FindSubkeyContaining(base, "eta"), "Beta");
    EXPECT_EQ(FindSubkeyContaining(base, "Delta"), QString());
    EXPECT_EQ(FindSubkeyContaining(base + "\\Missing", "a"), QString());
    // Only HKEY_LOCAL_MACHINE is searched.
    ASSERT_EQ(createKey(Root::CurrentUser, "SOFTWARE\\Vendor\\Products\\Zeta MicrosoftEdge"), Success);
    // Had the current user's keys been searched too, "Zeta MicrosoftEdge" would also have matched.
    EXPECT_EQ(FindSubkeyContaining(base, "MicrosoftEdge"), "Microsoft.MicrosoftEdge_2");
}

TEST_F(RegistryHelpers, EnumerationsAppendUntilCleared)
{
    for (const char* name : {"S-1-5-18", "S-1-5-21-1000", "S-1-5-21-1001"})
        createKey(Root::LocalMachine, QString("ProfileList\\") + name);
    for (const char* name : {"one", "two"})
        createKey(Root::CurrentUser, QString("Other\\") + name);

    // One object is used throughout because the list carries over between calls. Callers that want
    // the names of a single key must call ClearNameList first.
    CRegistryFunction f;
    EXPECT_EQ(f.EnumerateSubkeys(Root::LocalMachine, "ProfileList"), 1);
    EXPECT_EQ(f.nameList, (QStringList{"S-1-5-18", "S-1-5-21-1000", "S-1-5-21-1001"}));
    EXPECT_EQ(f.EnumerateSubkeys(Root::CurrentUser, "Other"), 1);
    EXPECT_EQ(f.nameList, (QStringList{"S-1-5-18", "S-1-5-21-1000", "S-1-5-21-1001", "one", "two"}));
    EXPECT_EQ(f.EnumerateSubkeys(Root::CurrentUser, "Missing"), 1);
    // The missing key adds nothing and removes nothing, so the three and two names from before
    // remain. The return value does not reveal the failure.
    EXPECT_EQ(f.nameList.size(), 5);
    EXPECT_EQ(f.ClearNameList(), 1);
    EXPECT_TRUE(f.nameList.isEmpty());
}

TEST_F(RegistryHelpers, EnumerateValueNamesListsOnlyStringsAndDwords)
{
    const QString key = "Software\\Microsoft\\Internet Explorer\\Main";
    setValue(Root::CurrentUser, key, Value::fromString("Start Page", "about:blank", Type::Sz, true));
    setValue(Root::CurrentUser, key, Value::fromBinary("Window_Placement", QByteArray(44, '\1')));
    setValue(Root::CurrentUser, key, Value::fromDword("Use FormSuggest", 1));
    setValue(Root::CurrentUser, key, Value::fromMultiString("Search Scopes", {"a", "b"}));
    setValue(Root::CurrentUser, key, Value::fromString("Local Page", "%SystemRoot%", Type::ExpandSz, true));
    setValue(Root::CurrentUser, key, Value::fromQword("Timestamp", 7));
    setValue(Root::CurrentUser, key, Value::fromString("Search Page", "x", Type::Sz, true));

    CRegistryFunction f;
    f.nameList = {"kept"};
    EXPECT_EQ(f.EnumerateValueNames(Root::CurrentUser, key), 1);
    // Binary, multi-string, expandable string and qword values are left out, so "Local Page" is
    // missing although it holds text. The others follow the existing entry in the order they were
    // written.
    EXPECT_EQ(f.nameList, (QStringList{"kept", "Start Page", "Use FormSuggest", "Search Page"}));
    EXPECT_EQ(f.EnumerateValueNames(Root::CurrentUser, key + "\\Missing"), 1);
    EXPECT_EQ(f.nameList.size(), 4);
}
