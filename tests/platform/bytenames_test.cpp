// Names are bytes: every byte string a file name can be survives the way into the program's text
// and back, and its stored form ("\xNN", "\\") reads back to the same bytes.
#include "platform/ByteNames.h"

#include <gtest/gtest.h>

namespace names = platform::names;

namespace {

struct Case
{
    const char* bytes;
    const char* stored;   // UTF-8
};

const Case kCases[] = {
    {"plain.txt", "plain.txt"},
    {"bad\xff\xfe.txt", "bad\\xff\\xfe.txt"},
    {"caf\xe9.txt", "caf\\xe9.txt"},                      // Latin-1
    {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},               // UTF-8 stays itself
    {"back\\slash", "back\\\\slash"},
    {"\\x41", "\\\\x41"},                                  // looks like an escape, is not one
    {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                   // an encoded surrogate is no UTF-8
    {"\xc0\xaf", "\\xc0\\xaf"},                            // an overlong "/" neither
    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},          // above U+10FFFF
    {"\xf0\x9f\x98\x80 \xe6\x97\xa5", "\xf0\x9f\x98\x80 \xe6\x97\xa5"},
    {"trunc\xe6\x97", "trunc\\xe6\\x97"},                 // a sequence cut short
    {"\x80", "\\x80"},
};

} // namespace

TEST(ByteNames, EveryNameSurvivesTheWayThroughTextAndBack)
{
    for (const Case& c : kCases) {
        const QByteArray bytes(c.bytes);
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString text = names::fromBytes(bytes);
        EXPECT_EQ(names::toBytes(text), bytes);
        EXPECT_FALSE(text.contains(QChar(0xFFFD)));
        EXPECT_EQ(names::toStoredText(text), QString::fromUtf8(c.stored));
        bool ok = false;
        EXPECT_EQ(names::fromStoredText(QString::fromUtf8(c.stored), &ok), text);
        EXPECT_TRUE(ok);
        // A raw byte shows as "\xNN" in the stored form, and only a raw byte does.
        EXPECT_EQ(names::holdsRawBytes(text), QString::fromUtf8(c.stored).remove(QStringLiteral("\\\\")).contains(QStringLiteral("\\x")));
    }
}

TEST(ByteNames, EveryByteValueRoundTrips)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != '/')
            all += char(b);
    const QString text = names::fromBytes(all);
    EXPECT_EQ(names::toBytes(text), all);
    bool ok = false;
    EXPECT_EQ(names::toBytes(names::fromStoredText(names::toStoredText(text), &ok)), all);
    EXPECT_TRUE(ok);
}

TEST(ByteNames, StoredTextWithABadEscapeIsRefused)
{
    for (const char* bad : {"a\\", "a\\x", "a\\x4", "a\\xg0", "a\\n", "\\u00e9"}) {
        bool ok = true;
        EXPECT_EQ(names::fromStoredText(QString::fromUtf8(bad), &ok), QString()) << bad;
        EXPECT_FALSE(ok) << bad;
    }
    // Upper-case hex digits read too, and an escaped UTF-8 sequence is that character.
    bool ok = false;
    EXPECT_EQ(names::fromStoredText(QStringLiteral("\\xC3\\xA9"), &ok), QStringLiteral("\u00e9"));
    EXPECT_TRUE(ok);
}
