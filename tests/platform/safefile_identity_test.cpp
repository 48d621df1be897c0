// Whether a name still holds the object noted earlier: device and inode are not enough (a new
// file often gets a removed one's inode number), the birth time or, where the file system keeps
// none, the status change time decides; what cannot be told is "not the same".

#include "platform/SafeFile.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace safefile = platform::safefile;

safefile::Identity id(uint64_t inode, bool hasBirth, int64_t birth, bool hasChange, int64_t change)
{
    safefile::Identity i;
    i.exists = true;
    i.device = 2049;
    i.inode = inode;
    i.hasBirth = hasBirth;
    i.birth = birth;
    i.hasChange = hasChange;
    i.change = change;
    return i;
}

safefile::Identity gen(safefile::Identity i, uint32_t generation)
{
    i.hasGeneration = true;
    i.generation = generation;
    return i;
}

TEST(SafeFileIdentity, SameObjectNeedsMoreThanTheInodeNumber)
{
    struct Case
    {
        const char* name;
        safefile::Identity noted;
        safefile::Identity now;
        bool same;
    };
    const Case cases[] = {
        {"same birth, status changed since", id(7, true, 100, true, 100), id(7, true, 100, true, 900), true},
        {"new file at the same inode", id(7, true, 100, true, 100), id(7, true, 500, true, 500), false},
        {"other inode", id(7, true, 100, true, 100), id(8, true, 100, true, 100), false},
        {"no birth time, same status change", id(7, false, 0, true, 100), id(7, false, 0, true, 100), true},
        {"no birth time, status changed", id(7, false, 0, true, 100), id(7, false, 0, true, 101), false},
        {"birth time only on one side", id(7, false, 0, true, 100), id(7, true, 100, true, 100), false},
        {"neither time known", id(7, false, 0, false, 0), id(7, false, 0, false, 0), false},
        {"nothing was there", safefile::Identity{}, id(7, true, 100, true, 100), false},
        {"same birth, other generation", gen(id(7, true, 100, true, 100), 1), gen(id(7, true, 100, true, 100), 2), false},
        {"same birth and generation", gen(id(7, true, 100, true, 100), 1), gen(id(7, true, 100, true, 900), 1), true},
        {"generation only on one side", gen(id(7, true, 100, true, 100), 1), id(7, true, 100, true, 100), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safefile::sameObject(c.noted, c.now), c.same) << c.name;
}

// Noted as device and inode only: the object now there is the noted one only when it was born
// (or last changed, without a birth time) before the noting.
TEST(SafeFileIdentity, InodeOnlyIdentityJudgedByWhenItWasNoted)
{
    const safefile::Identity noted = id(7, false, 0, false, 0);
    struct Case
    {
        const char* name;
        safefile::Identity now;
        bool same;
    };
    const Case cases[] = {
        {"born before", id(7, true, 100, true, 900), true},
        {"born after", id(7, true, 600, true, 600), false},
        {"born at the noting", id(7, true, 500, true, 500), false},
        {"no birth time, changed before", id(7, false, 0, true, 400), true},
        {"no birth time, changed after", id(7, false, 0, true, 600), false},
        {"no time at all", id(7, false, 0, false, 0), false},
        {"other inode", id(8, true, 100, true, 100), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safefile::sameObjectNotedBefore(noted, 500, c.now), c.same) << c.name;
}

// What identityOf reads: a file removed and made again at its name is not the same object, even
// where it got the same inode number; a change of its status keeps it the same where the birth
// time is known.
TEST(SafeFileIdentity, IdentityOfTellsARecreatedFileApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("f"));
    testsupport::writeFile(path, "one");
    const safefile::Identity first = safefile::identityOf(path);
    ASSERT_TRUE(first.exists);
    ASSERT_TRUE(first.hasChange);
    EXPECT_TRUE(safefile::sameObject(first, safefile::identityOf(path)));
    if (first.hasBirth) {
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
        EXPECT_TRUE(safefile::sameObject(first, safefile::identityOf(path)));
    }
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(safefile::identityOf(path).exists);
    testsupport::writeFile(path, "two");
    EXPECT_FALSE(safefile::sameObject(first, safefile::identityOf(path)));
}

} // namespace
