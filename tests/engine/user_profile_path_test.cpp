// A path in a profile folder made relative to the profile folder.
#include "engine/UserProfilePath.h"

#include <gtest/gtest.h>

TEST(StripUserProfilePrefix, Cases)
{
    struct Case
    {
        QString path;
        QString expected;
    } cases[] = {
        {"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\*", "\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\*"},
        {"C:\\Users\\alice\\", "\\"},
        {"C:\\Users\\alice", "alice"},                              // no further backslash: the rest whole
        {"D:\\Data\\Users\\bob\\x", "\\x"},                         // the first "Users\" anywhere
        {"C:\\Users\\a\\Users\\b\\c", "\\Users\\b\\c"},             // only the first counts
        {"C:\\users\\alice\\x", "\\alice\\x"},                      // case-sensitive: no "Users\"
        {"C:\\Documents and Settings\\bob\\Recent", "\\bob\\Recent"}, // first five dropped, then the same
        {"C:\\ab", ""},
        {"", ""},
        {"C:\\Users\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripUserProfilePrefix(c.path), c.expected) << c.path.toStdString();
}
