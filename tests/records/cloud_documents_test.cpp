// The cloud documents written byte for byte: each builder's keys, types and conversions, the
// members in byte order, UTF-8 text (not \u escapes) and the final line feed, compared with
// golden files written independently of this code.

#include "records/CloudDocuments.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using D = CloudDocuments;

// A file that cannot be opened is reported here and gives an empty array, at which the calling
// test then stops. ASSERT cannot be used because the function returns a value.
QByteArray golden(const char* name)
{
    QFile f(QStringLiteral(VANTRELL_FIXTURES_DIR "/cloud/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The two blanks between date and time belong to the text and are compared with the golden files
// like every other byte.
const QString kStart = QStringLiteral("December 17, 2026  01:02:03");
const QString kEnd = QStringLiteral("December 17, 2026  01:09:59");

// The account block that each document below carries, as an array with one element.
Json::Value userInfo()
{
    return D::ArrayOf(D::UserInfoToJson(QStringLiteral("anna@example.com"), QStringLiteral("1F3A5C")));
}

// Holds a function and not a finished document, so the builders run inside the test, where a
// failure is reported under the name of its case.
struct GoldenCase
{
    const char* file;
    std::function<Json::Value()> build;
};

const GoldenCase kCases[] = {
    {"initial.json",
     [] {
         Json::Value doc;
         // The process ID is 0 because at this point the cloud has not yet given the run an ID;
         // the later documents carry 4711.
         doc[D::kProcessInfo] = D::ArrayOf(D::ProcessInfoToJson(0, 0, 0, 0, kStart, QString(), 3, 1, QString()));
         doc[D::kUserData] = D::ArrayOf(D::UserDataToJson(
             0, 17, 1, 5, QString(), QStringLiteral("anna@example.com"), QStringLiteral("5.0.0.8"),
             QStringLiteral("00:11:22:33:44:55"), QString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
             QStringLiteral("6.1.0"), QStringLiteral("host-1"), QString(),
             QStringLiteral("Anna M\u00fcller"), QStringLiteral("J\u00f6rg St\u00e5hl"), QString(),
             QStringLiteral("S\u00e4kerhet"), QStringLiteral("Z\u00fcrich \u65e5\u672c"),
             QStringLiteral("ACME"), QString(), QString()));
         doc[D::kUserInfo] = userInfo();
         return doc;
     }},
    {"live_files.json",
     [] {
         Json::Value files(Json::arrayValue);
         // The sizes of the three files test the change to KiB with the remainder dropped: 1536
         // bytes give 1, 1023 give 0, and 5 GiB plus 1023 bytes give 5242880.
         files.append(D::FileDataToJson(QStringLiteral("Gr\u00f6\u00dfe \u65e5\u672c.txt"),
                                        QStringLiteral("/home/anna/Gr\u00f6\u00dfe \u65e5\u672c.txt"),
                                        QStringLiteral("0"), QStringLiteral("12/17/2026 01:02:04"),
                                        QStringLiteral("12/17/2026 01:02:05"), 1536, QString(), 4711));
         // Quotation marks and backslashes are the characters that JSON must escape, while the
         // non-ASCII names of the entry before must stay as they are.
         files.append(D::FileDataToJson(QStringLiteral("say \"hi\".bin"),
                                        QStringLiteral("/tmp/back\\slash/say \"hi\".bin"),
                                        QStringLiteral("2"), QStringLiteral("12/17/2026 01:02:06"),
                                        QStringLiteral("12/17/2026 01:02:07"), 1023, QString(), 4711));
         // The cast comes first so that the whole product is computed in 64 bits; in int it would
         // overflow.
         files.append(D::FileDataToJson(QStringLiteral("big.iso"), QStringLiteral("/srv/big.iso"),
                                        QStringLiteral("1"), QStringLiteral("12/17/2026 01:02:08"),
                                        QStringLiteral("12/17/2026 01:02:09"),
                                        int64_t(5) * 1024 * 1024 * 1024 + 1023, QString(), 4711));
         Json::Value doc;
         doc[D::kFileData] = files;
         doc[D::kUserInfo] = userInfo();
         return doc;
     }},
    {"deleted.json",
     [] {
         Json::Value doc;
         // Unlike file sizes, these are not divided by 1024. The value needs more than 32 bits, so
         // a narrowing on the way would show in the golden file.
         doc[D::kDeletedDataMember] = D::ArrayOf(D::DeletedDataToJson(
             QStringLiteral("C"), QStringLiteral("Syst\u00e8me"), 123456789012LL, 123456789012LL,
             QStringLiteral("0"), QStringLiteral("12/17/2026 01:02:04"),
             QStringLiteral("12/17/2026 01:05:00"), 4711));
         doc[D::kUserInfo] = userInfo();
         return doc;
     }},
    {"volume.json",
     [] {
         Json::Value doc;
         doc[D::kVolumeDataMember] = D::ArrayOf(D::EraseVolumeToJson(
             QStringLiteral("E"), QStringLiteral("2"), QStringLiteral("12/17/2026 01:02:04"),
             QStringLiteral("12/17/2026 01:05:00"), 4711, QStringLiteral("USB \u30c7\u30fc\u30bf"),
             QStringLiteral("ext4"), QStringLiteral("1953525168"), QStringLiteral("1024")));
         doc[D::kUserInfo] = userInfo();
         return doc;
     }},
    {"update.json",
     [] {
         Json::Value doc;
         // The update after signing: apart from the run ID only the hex signature and its base64
         // text are filled in. The parameters are told apart by position alone, so an added or
         // removed one shifts all that follow.
         doc[D::kUserData] = D::ArrayOf(D::UserDataToJson(
             4711, 0, 0, 0, QString(), QString(), QString(), QString(), QString(), QString(),
             QString(), QString(), QStringLiteral("0123456789abcdef0123456789abcdef"), QString(),
             QString(), QString(), QString(), QString(), QString(), QString(),
             QStringLiteral("UHJvY2Vzcw==")));
         doc[D::kUserInfo] = userInfo();
         return doc;
     }},
    {"final.json",
     [] {
         Json::Value doc;
         // Erasure type 0 (context menu) is sent as a files-and-folders run.
         doc[D::kProcessInfo] = D::ArrayOf(D::ProcessInfoToJson(4711, 3, 2, 1, kStart, kEnd, 3, 0,
                                                                QStringLiteral("1")));
         doc[D::kUserInfo] = userInfo();
         return doc;
     }},
    {"empty_live.json",
     [] {
         // Without files the document has no file member at all, instead of one with an empty
         // array.
         Json::Value doc;
         doc[D::kUserInfo] = userInfo();
         return doc;
     }},
};

class GoldenDocument : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(GoldenDocument, MatchesTheGoldenFileByteForByte)
{
    const QByteArray expected = golden(GetParam().file);
    // Without this stop a missing golden file would only show up as a confusing difference in the
    // text.
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray written = D::Write(GetParam().build());
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    // The text handed to the cloud client carries the same characters.
    EXPECT_EQ(D::WriteText(GetParam().build()), QString::fromUtf8(expected));
}

INSTANTIATE_TEST_SUITE_P(Documents, GoldenDocument, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so the part from the dot on is cut off: "live_files.json" becomes
                             // "live_files".
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

TEST(CloudDocumentValues, ConversionsOfTheBuilders)
{
    struct Case
    {
        int64_t bytes;
        int64_t kib;
    };
    // The division rounds toward zero: 1023 gives 0 and -1536 gives -1, where a right shift would
    // give -2.
    for (const Case c : {Case{0, 0}, Case{1023, 0}, Case{1024, 1}, Case{1536, 1},
                         Case{int64_t(5) << 30, int64_t(5) << 20}, Case{-1536, -1}}) {
        const Json::Value o = D::FileDataToJson({}, {}, {}, {}, {}, c.bytes, {}, 1);
        EXPECT_EQ(o["FileSize"].asInt64(), c.kib) << c.bytes;
    }
    for (int alg = 0; alg <= 17; ++alg) {
        const Json::Value o = D::UserDataToJson(1, alg, 0, 99, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                                {}, {}, {}, {}, {}, {}, {}, {});
        // Only 17 is renumbered, to 18; the numbers 0 to 16 go out unchanged.
        EXPECT_EQ(o["WipingAlgorithm"].asInt(), alg == 17 ? 18 : alg);
        // Stays 0 in each round, even with 99 passed as the fourth argument.
        EXPECT_EQ(o["ProductID"].asInt(), 0);
    }
    // The type is the argument before the last: 0 is sent as 2, while 3 and 1 in the next two
    // lines pass unchanged. The argument before it has no influence here.
    EXPECT_EQ(D::ProcessInfoToJson(1, 0, 0, 0, {}, {}, 3, 0, {})["ProcessType"].asInt(), 2);
    EXPECT_EQ(D::ProcessInfoToJson(1, 0, 0, 0, {}, {}, 3, 1, {})["ProcessType"].asInt(), 3);
    EXPECT_EQ(D::ProcessInfoToJson(1, 0, 0, 0, {}, {}, 1, 2, {})["ProcessType"].asInt(), 1);
    // Sector counts are texts, sizes integers.
    const Json::Value v = D::EraseVolumeToJson({}, {}, {}, {}, 1, {}, {}, QStringLiteral("10"),
                                                QStringLiteral("9"));
    EXPECT_TRUE(v["TotalSector"].isString());
    EXPECT_TRUE(D::DeletedDataToJson({}, {}, 1, 2, {}, {}, {}, 1)["TotalUnusedSpace"].isIntegral());
}

TEST(CloudDocumentValues, NonAsciiIsWrittenAsUtf8NotEscaped)
{
    Json::Value doc;
    // One character each of two, three and four UTF-8 bytes. The last is a surrogate pair in a
    // QString and has to come out as one four-byte sequence, not as two halves.
    doc["K"] = D::Text(QStringLiteral("\u00e9\u65e5\U0001F600"));
    const QByteArray text = D::Write(doc);
    EXPECT_EQ(text, QByteArray("{\"K\":\"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\"}\n"));
    EXPECT_FALSE(text.contains("\\u"));
}

} // namespace
