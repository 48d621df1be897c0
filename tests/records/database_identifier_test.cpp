// The checks the store makes on its own before anything reaches the server: database names,
// their quoting, which hosts count as this machine, and leading white space of cloud IDs.
#include "records/ErasureDatabase.h"

#include <QSysInfo>
#include <gtest/gtest.h>

// Runs static helpers of ErasureDatabase over tables of inputs and expected results, with no
// connection to a server. A table test streams its input into the failure message, so the row that
// failed can be found without stopping the loop. The name check and the quoting belong together: a
// backquote is a valid character in a name because the quoting doubles it.
TEST(DatabaseName, AcceptsWhatTheServerTakesAsAQuotedIdentifier)
{
    struct Case { QString name; bool valid; };
    // The 64 and 65 character rows pin the length limit from both sides. The NUL row passes its
    // length of 5, since a literal read up to its terminator would be tested as the plain name
    // "nul".
    const Case cases[] = {
        {QStringLiteral("VantrellDB"), true},
        {QStringLiteral("vantrell_records_2026"), true},
        {QStringLiteral("with blank"), true},
        {QStringLiteral("back`quote"), true},
        {QStringLiteral("semi;colon"), true},
        {QStringLiteral("quote'and\"dq"), true},
        {QStringLiteral("データベース"), true},
        {QString(64, QLatin1Char('a')), true},
        {QString(), false},
        {QString(65, QLatin1Char('a')), false},
        {QStringLiteral("trailing "), false},
        {QStringLiteral("line\nbreak"), false},
        {QStringLiteral("tab\there"), false},
        {QString::fromUtf8("nul\0x", 5), false},
        {QStringLiteral("del\x7f"), false},
        {QStringLiteral("emoji😀"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErasureDatabase::isValidDatabaseName(c.name), c.valid) << c.name.toStdString();
}

TEST(DatabaseName, QuotingDoublesEveryBackquote)
{
    EXPECT_EQ(ErasureDatabase::quoteIdentifier("plain"), "`plain`");
    EXPECT_EQ(ErasureDatabase::quoteIdentifier("a`b"), "`a``b`");
    EXPECT_EQ(ErasureDatabase::quoteIdentifier("``"), "``````");
    // The inner backquote is doubled, so the rest of the text stays inside the identifier.
    EXPECT_EQ(ErasureDatabase::quoteIdentifier("x`; DROP DATABASE y; --"), "`x``; DROP DATABASE y; --`");
}

TEST(DatabaseHost, OnlyThisMachineGoesWithoutTls)
{
    struct Case { QString host; bool local; };
    const Case cases[] = {
        {QString(), true},
        {QStringLiteral("localhost"), true},
        {QStringLiteral("LocalHost"), true},
        {QStringLiteral("db.localhost"), true},
        {QStringLiteral("127.0.0.1"), true},
        {QStringLiteral("127.1.2.3"), true},
        {QStringLiteral("::1"), true},
        {QStringLiteral("[::1]"), true},
        {QStringLiteral("10.0.0.5"), false},
        {QStringLiteral("128.0.0.1"), false},
        {QStringLiteral("127.0.0.1.example.com"), false},
        {QStringLiteral("localhost.example.com"), false},
        {QStringLiteral("db.example.com"), false},
        {QStringLiteral("::2"), false},
        {QStringLiteral("127.0.0.256"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErasureDatabase::isLocalHost(c.host), c.local) << c.host.toStdString();
    // An empty machine name would only repeat the empty host case above.
    if (!QSysInfo::machineHostName().isEmpty()) {
        EXPECT_TRUE(ErasureDatabase::isLocalHost(QSysInfo::machineHostName().toUpper()));
    }
}

TEST(CloudId, LosesOnlyLeadingBlanksTabsAndLineBreaks)
{
    struct Case { QString in, out; };
    const Case cases[] = {
        {QStringLiteral("123"), QStringLiteral("123")},
        {QStringLiteral("  123"), QStringLiteral("123")},
        {QStringLiteral("\r\n\t 123 "), QStringLiteral("123 ")},
        {QStringLiteral("1 2"), QStringLiteral("1 2")},
        {QStringLiteral(" \n "), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErasureDatabase::trimLeadingWhiteSpace(c.in), c.out) << c.in.toStdString();
}
