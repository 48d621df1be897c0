/*
 * Compares the texts shown for sizes, erase algorithms, write passes and verification modes with
 * fixed tables. Sizes come out the same under every locale tested, whereas the names and pass
 * texts follow the default QLocale. Tests of the latter therefore pin a locale first, through the
 * EnglishLocale fixture or by hand, and put the system locale back afterwards, since the default
 * is shared by the whole process.
 */
#include "app/Texts.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Pins the language for tests that expect English texts, which would otherwise depend on the
// machine's settings. TearDown runs even after a failed assertion, so the pinned locale does not
// leak into later tests.
class EnglishLocale : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

struct SizeCase
{
    int64_t bytes;
    const char* text;
};

TEST(FormatSize, UnitsRoundingAndBoundaries)
{
    // The unit is chosen from the exact integer count, before any rounding. 1048575 is one below
    // 2^20 and so stays in KB, yet 1023.999 rounds to "1024.00 KB". Choosing by the rounded value
    // would give "1.00 MB" instead.
    const SizeCase cases[] = {
        {0, "0.00 bytes"},
        {1, "1.00 bytes"},
        {1023, "1023.00 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {500107862016, "465.76 GB"},
        {1099511627775, "1024.00 GB"},
        {1099511627776, "1.00 TB"},
        {int64_t(3) << 40, "3.00 TB"},
        {-5, "-5.00 bytes"},
        {-2048, "-2.00 KB"},
        {-(int64_t(1) << 41), "-2048.00 GB"},   // a negative count never gives TB
        {INT64_MAX, "8388608.00 TB"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(FormatSize(c.bytes).toStdString(), c.text) << "bytes " << c.bytes;
}

TEST(FormatSize, SinglePrecisionCutsLargeCounts)
{
    // 2^24 + 1 bytes is not representable as a float: it is cut to 2^24 before formatting.
    EXPECT_EQ(FormatSize((int64_t(1) << 24) + 1).toStdString(), "16.00 MB");
    // This count, 2^24 - 1, still fits a float exactly; here it is the two decimals that round
    // 15.9999999 up to 16.00.
    EXPECT_EQ(FormatSize(16777215).toStdString(), "16.00 MB");
}

TEST(FormatSize, DecimalPointDoesNotFollowTheLocale)
{
    // German writes a decimal comma, so a formatter that followed the default locale would give
    // "1,50 KB".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatSize(1536).toStdString(), "1.50 KB");
    QLocale::setDefault(QLocale::system());
}

struct AlgorithmCase
{
    int index;
    const char* name;
    const char* passes;
};

TEST_F(EnglishLocale, AlgorithmNamesAndWritePasses)
{
    // The index is the algorithm's identity, so reordering the names would attach them to other
    // pass counts. A count of 1 takes the singular "Write Pass", all others here the plural.
    const AlgorithmCase cases[] = {
        {0, "Zeroes", "1 Write Pass"},
        {1, "Pseudo-random", "1 Write Pass"},
        {2, "US Department of Defence, DoD 5220.22-M (3 passes)", "3 Write Passes"},
        {3, "Pseudo-random & Zeroes (2 passes)", "2 Write Passes"},
        {4, "Random Random Zero (6 passes)", "6 Write Passes"},
        {5, "US Department of Defence, DoD 5200.22-M (ECE)(7 passes)", "7 Write Passes"},
        {6, "US Department of Defence, DoD 5200.28-STD (7 passes)", "7 Write Passes"},
        {7, "Russian Standard - GOST-R-50739-95 (2 passes)", "2 Write Passes"},
        {8, "B.Schneier's algorithm (7 passes)", "7 Write Passes"},
        {9, "German Standard, VSITR (7 passes)", "7 Write Passes"},
        {10, "Peter Gutmann (35 passes)", "35 Write Passes"},
        {11, "US Army AR 380-19 (3 passes)", "3 Write Passes"},
        {12, "North Atlantic Treaty Organization-NATO Standard (7 passes)", "7 Write Passes"},
        {13, "US Air Force, AFSSI 5020 (3 passes)", "3 Write Passes"},
        {14, "Pfitzner algorithm (33 passes)", "33 Write Passes"},
        {15, "Canadian RCMP TSSIT OPS-II (4 passes)", "4 Write Passes"},
        {16, "British HMG IS5 (3 passes)", "3 Write Passes"},
        // NIST 800-88 Clear writes the three passes of DoD 5220.22-M: the count says so.
        {17, "NIST 800-88 Clear", "3 Write Passes"},
    };
    for (const AlgorithmCase& c : cases) {
        EXPECT_EQ(GetAlgorithmName(c.index).toStdString(), c.name) << "index " << c.index;
        EXPECT_EQ(GetWritePassesText(c.index).toStdString(), c.passes) << "index " << c.index;
    }
}

TEST_F(EnglishLocale, OutOfRangeIndexes)
{
    // -1 and 18 are the direct neighbours of the valid range 0 to 17. The pass count is 0 there,
    // but the text leaves the number out instead of showing 0, which is why it starts with a
    // space.
    for (int index : {-1, 18, 21, 1000}) {
        EXPECT_TRUE(GetAlgorithmName(index).isEmpty()) << index;
        EXPECT_EQ(GetWritePassesText(index).toStdString(), " Write Passes") << index;
        EXPECT_EQ(GetWritePassCount(index), 0) << index;
    }
    // Valid verification modes are 0 to 2, so these are the nearest values outside on either side.
    EXPECT_TRUE(GetVerificationName(-1).isEmpty());
    EXPECT_TRUE(GetVerificationName(3).isEmpty());
}

TEST_F(EnglishLocale, VerificationNames)
{
    EXPECT_EQ(GetVerificationName(0).toStdString(), "No Verification");
    EXPECT_EQ(GetVerificationName(1).toStdString(), "Random Verification");
    EXPECT_EQ(GetVerificationName(2).toStdString(), "Total Verification");
}

TEST(Texts, NamesFollowTheSystemLanguageNotTheUiLanguage)
{
    // No fixture here, because the test switches languages itself: German first, then Japanese.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(GetAlgorithmName(0).toStdString(), "Nullen");
    EXPECT_EQ(GetVerificationName(0).toStdString(), "Keine Verifizierung");
    // toStdString() gives UTF-8, so the comparison needs this source file to be compiled as UTF-8
    // too. Singular and plural are separate texts in German as well: 35 takes "Schreibdurchgänge",
    // 1 takes "Schreibdurchgang".
    EXPECT_EQ(GetWritePassesText(10).toStdString(), "35 Schreibdurchgänge");
    EXPECT_EQ(GetWritePassesText(0).toStdString(), "1 Schreibdurchgang");
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(GetVerificationName(2).toStdString(), "完全検証");
    QLocale::setDefault(QLocale::system());
}

} // namespace
