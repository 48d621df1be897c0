// The drive part of texts, and the drives' display names.
#include "support/TestSupport.h"
#include "app/Drives.h"
#include "platform/Registry.h"
#include <gtest/gtest.h>

TEST(DrivesPaths, DrivePartOfTexts)
{
    const struct { const char* text; const char* drive; } cases[] = {
        {"C:\\", "C:"},
        {"C:\\Windows\\notepad.exe", "C:"},
        {"E:\\folder\\", "E:"},
        {"C:", ""},                 // no backslash after the colon
        {"Data (E:)", ""},          // a display name holds no backslash
        {"Local Disk  (F:)", ""},
        {"", ""},
        {"\\\\?\\D:\\x", "D:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDriveFromPath(QString::fromUtf8(c.text)), QString::fromUtf8(c.drive)) << c.text;
}

TEST(DrivesPaths, UnknownDriveHasNoSpaceAndRawFileSystem)
{
    testsupport::ScratchHome home;   // listing volumes stores letters in the registry
    platform::registry::resetForTests();
    EXPECT_EQ(GetDiskSpace(QStringLiteral("B:\\"), true), 0);
    EXPECT_EQ(GetDiskSpace(QStringLiteral("B:\\"), false), 0);
    QString fs = QStringLiteral("x"), label = QStringLiteral("y");
    GetDriveFileSystem(QStringLiteral("B:\\"), &fs, &label);
    EXPECT_EQ(fs, QStringLiteral("RAW"));
    EXPECT_EQ(label, QString());
    platform::registry::resetForTests();
}
