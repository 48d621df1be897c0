/*
 * Checks protectData and unprotectData, and the key file behind them, against a scratch home that
 * starts without a key. The first protectData call makes the key there, later calls read it back,
 * and a failure shows as an empty blob or an empty optional. The key's path lies under the scratch
 * home, so each test builds its own before the first call, and no key passes from one test to
 * another.
 */
#include "platform/DataProtection.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

using platform::dataProtectionKeyFile;
using platform::protectData;
using platform::unprotectData;

TEST(DataProtection, RoundTripOfSecrets)
{
    testsupport::ScratchHome home;
    // The empty secret must still give a blob, as an empty result means failure. The 5000 zero
    // bytes would come back shortened if the data were anywhere handled as a C string.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("p"),
        QByteArray("correct horse battery staple"),
        QString::fromUtf8("Pässwörd 日本").toUtf8(),
        QByteArray(5000, '\0'),
    };
    for (const QByteArray& clear : cases) {
        const QByteArray blob = protectData(clear);
        ASSERT_FALSE(blob.isEmpty());
        // The overhead is fixed at 31 bytes, so the empty secret gives 31 and "p" gives 32. The 12
        // bytes from offset 3 are the nonce.
        EXPECT_EQ(blob.size(), clear.size() + 3 + 12 + 16);
        const auto back = unprotectData(blob);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, clear);
    }
}

TEST(DataProtection, CiphertextHidesTheClearTextAndIsFreshEachTime)
{
    testsupport::ScratchHome home;
    const QByteArray secret = "MySecretDatabasePassword-MySecretDatabasePassword";
    const QByteArray a = protectData(secret);
    const QByteArray b = protectData(secret);
    EXPECT_FALSE(a.contains(secret));
    EXPECT_FALSE(a.contains("MySecret"));
    EXPECT_NE(a, b) << "a random nonce per call";
    EXPECT_NE(a.mid(3, 12), b.mid(3, 12));
}

TEST(DataProtection, EveryChangedByteIsDetected)
{
    testsupport::ScratchHome home;
    const QByteArray blob = protectData("secret value");
    ASSERT_FALSE(blob.isEmpty());
    for (qsizetype i = 0; i < blob.size(); ++i) {
        QByteArray bad = blob;
        // Flipping the lowest bit changes any byte value, so no round tests the intact blob. The
        // 12-byte secret makes 43 rounds, which cover prefix, nonce, ciphertext and the closing 16
        // bytes.
        bad[i] = char(bad[i] ^ 0x01);
        EXPECT_FALSE(unprotectData(bad).has_value()) << "byte " << i;
    }
    EXPECT_FALSE(unprotectData(blob.left(blob.size() - 1)).has_value());
    EXPECT_FALSE(unprotectData(blob + "x").has_value());
    EXPECT_FALSE(unprotectData(QByteArray()).has_value());
    EXPECT_FALSE(unprotectData("plain text that was never protected").has_value());
}

TEST(DataProtection, KeyFileIsPrivateAndKept)
{
    testsupport::ScratchHome home;
    // With a umask of 0 nothing is masked off, so the 0600 seen below has to come from the code
    // that makes the file. The umask belongs to the whole process and is put back right after the
    // call.
    const mode_t old = umask(0); // a careless umask must not widen the key's rights
    const QByteArray blob = protectData("x");
    umask(old);
    ASSERT_FALSE(blob.isEmpty());
    EXPECT_EQ(dataProtectionKeyFile(), home.configHome() + "/Morvane/dpapi.key");
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(dataProtectionKeyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    QFile key(dataProtectionKeyFile());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = key.readAll();
    key.close();
    protectData("y");
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), keyBytes) << "the key is made once";
    EXPECT_EQ(*unprotectData(blob), QByteArray("x"));
}

TEST(DataProtection, AnotherUsersKeyCannotOpenTheBlob)
{
    // Lives outside the inner scope, so the blob outlasts the home and the key it was made with.
    QByteArray blob;
    {
        testsupport::ScratchHome first;
        blob = protectData("secret");
    }
    testsupport::ScratchHome second;
    EXPECT_FALSE(unprotectData(blob).has_value()) << "no key yet";
    // From here on a valid key exists, so the second refusal comes from the key being a different
    // one, not from its absence.
    protectData("other"); // makes the second user's key
    EXPECT_FALSE(unprotectData(blob).has_value());
}

TEST(DataProtection, DamagedKeyFileIsNeverReplaced)
{
    testsupport::ScratchHome home;
    ASSERT_FALSE(protectData("x").isEmpty());
    {
        QFile key(dataProtectionKeyFile());
        ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("short");
    }
    // Making a new key in place of the damaged one would leave blobs from the old key unreadable
    // for good, even if the user could restore the file.
    EXPECT_TRUE(protectData("y").isEmpty()) << "no secret stored under a new key";
    QFile key(dataProtectionKeyFile());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), QByteArray("short"));
}

TEST(DataProtection, WidenedKeyFileRightsAreTakenBack)
{
    testsupport::ScratchHome home;
    ASSERT_FALSE(protectData("x").isEmpty());
    const QByteArray path = QFile::encodeName(dataProtectionKeyFile());
    // 0644 lets group and others read the key; the next protectData has to bring it back to 0600
    // by itself.
    ASSERT_EQ(chmod(path.constData(), 0644), 0);
    ASSERT_FALSE(protectData("y").isEmpty());
    struct stat st;
    ASSERT_EQ(stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DataProtection, FirstUseFromManyThreadsMakesOneKey)
{
    testsupport::ScratchHome home;
    constexpr int kThreads = 8;
    // One slot per thread, so no lock is needed; the slots are read only after every thread is
    // joined.
    QByteArray blobs[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&blobs, i] { blobs[i] = protectData(QByteArray::number(i)); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_FALSE(blobs[i].isEmpty()) << i;
        const auto back = unprotectData(blobs[i]);
        ASSERT_TRUE(back.has_value()) << "thread " << i << " used a key that was replaced";
        EXPECT_EQ(*back, QByteArray::number(i));
    }
}
