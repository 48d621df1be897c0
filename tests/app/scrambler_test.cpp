/*
 * Pins the output of ScrambleText: each UTF-16 unit gives two characters, made from its low byte
 * XORed with the key. Fixed cases come first, then a sweep over all 256 low bytes against the
 * signed division, then checks on high bytes, length and key. The last test ties the application's
 * own ScrambleText to the free function through its stored key.
 */
#include "app/TextScrambler.h"
#include "app/VantrellFileEraserApp.h"

#include <gtest/gtest.h>

TEST(TextScrambler, KnownValues)
{
    struct Case
    {
        QString text;
        uint8_t key;
        QString expected;
    } cases[] = {
        {"", 0x5c, ""},
        {"A", 0, "41"},
        {"az", 0, "617a"},
        {"\x7f", 0, "7f"},
        {"A", 0x41, "00"},
        {"0", 0x0f, "3f"}, // 0x30 ^ 0x0f = 0x3f
        // Negative signed bytes: -128 gives q = -8 ('(') and r = 0; -1 gives q = 0 and r = -1 ('/');
        // -112 gives q = -7 (')') and r = 0.
        {QString(QChar(0x80)), 0, "(0"},
        {QString(QChar(0xff)), 0, "0/"},
        {QString(QChar(0x90)), 0, ")0"},
        {QString(QChar(0x00)), 0x80, "(0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrambleText(c.text, c.key), c.expected) << c.text.toStdString();
}

TEST(TextScrambler, EveryLowByteFollowsTheSignedDivision)
{
    for (int b = 0; b < 256; ++b) {
        const QString out = ScrambleText(QString(QChar(char16_t(b))), 0);
        ASSERT_EQ(out.size(), 2);
        // The byte is read as signed and C++ division truncates toward zero, so quotient and
        // remainder can both be negative. For b = 200, s = -56, q = -3 and r = -8, which gives the
        // characters 45 and 40.
        const int s = int8_t(uint8_t(b));
        const int q = s / 16;
        const int r = s % 16;
        EXPECT_EQ(out[0].unicode(), 48 + q) << b;
        EXPECT_EQ(out[1].unicode(), r <= 9 ? 48 + r : 87 + r) << b;
        if (b < 128)
            EXPECT_EQ(out, QString("%1").arg(b, 2, 16, QChar('0'))) << b;
        else
            EXPECT_TRUE(out[0].unicode() >= 40 && out[0].unicode() <= 48 && out[1].unicode() >= 33
                        && out[1].unicode() <= 48) << b;
    }
}

TEST(TextScrambler, HighByteTakesNoPartAndLengthDoubles)
{
    const QString a = QString(QChar(0x0041)) + QChar(0x3042);
    const QString b = QString(QChar(0x7741)) + QChar(0x0042);
    // Both strings reduce to the low bytes 41 42, so they must scramble alike.
    EXPECT_EQ(ScrambleText(a, 0x5c), ScrambleText(b, 0x5c));
    EXPECT_EQ(ScrambleText("password123", 0x5c).size(), 22);
    EXPECT_NE(ScrambleText("password123", 0x5c), ScrambleText("password123", 0x00));
}

TEST(TextScrambler, ApplicationUsesItsFixedKey)
{
    CVantrellFileEraserApp app;
    EXPECT_EQ(app.m_byScrambleKey, 0x5c) << "changing the key breaks every stored password";
    EXPECT_EQ(app.ScrambleText("Secret!"), ScrambleText("Secret!", 0x5c));
    EXPECT_EQ(app.ScrambleText(""), QString());
}
