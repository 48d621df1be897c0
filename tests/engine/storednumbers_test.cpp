// The numbers and key paths that outlive a run: erase modes as recorded with a run, job kinds,
// and the registry keys that hold the settings. Stored data written by earlier versions is read
// with these values, so none of them may change when the names around them do.
#include "app/EraseMode.h"
#include "app/RegistryKeys.h"
#include "app/EraseItemNode.h"
#include "engine/RunRecords.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredNumbers, EachEraseModeKeepsItsNumberInTheRunRecord)
{
    struct Case { EraseMode mode; int stored; };
    const Case cases[] = {
        {EraseMode::Traces, 0},   {EraseMode::FreeSpace, 1}, {EraseMode::FilesFolders, 2},
        {EraseMode::Volume, 3},   {EraseMode::Schedule, 4},  {EraseMode::Reports, 5},
        {EraseMode::Disk, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modeNumber(c.mode), c.stored);
        EXPECT_EQ(RunStartProcess(QStringLiteral("Local1"), QString(), c.mode, 1).nProcessType, c.stored);
        EXPECT_EQ(RunEndProcess(QStringLiteral("Local1"), 1, 0, 0, 0, QString(), QString(), c.mode, 1,
                                QString()).nProcessType,
                  c.stored);
    }
}

TEST(StoredNumbers, EachJobKindKeepsItsCode)
{
    struct Case { EraseItemKind kind; int32_t code; };
    const Case cases[] = {
        {EraseKindFile, 0},         {EraseKindFolder, 1},   {EraseKindRegistry, 2},
        {EraseKindFreeSpace, 140},  {EraseKindVolume, 503}, {EraseKindDisk, 5031},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int32_t>(c.kind), c.code);
}

TEST(StoredNumbers, SettingsStayInTheirRegistryKeys)
{
    EXPECT_EQ(kErasureKey, QStringLiteral("Software\\Morvane\\Vantrell File Erasure"));
    EXPECT_EQ(kProductKey, QStringLiteral("Software\\Morvane\\Vantrell File"));
}

} // namespace
