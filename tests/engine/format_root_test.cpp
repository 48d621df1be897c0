// The mkfs stand-in of diskpart's format on a loop device: the label reaches the file system
// exactly as given, however many blanks and shell characters it holds.

#include "engine/FormatScripts.h"
#include "support/LoopVolume.h"

#include <gtest/gtest.h>

namespace {

// Formats one 32 MiB loop volume twice, as ext4 and then as FAT32, and reads each result back with
// blkid, so a zero return from FormatVolume is not taken as proof on its own.
TEST(FormatRoot, LabelWithShellCharactersIsTakenLiterally)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::LoopVolume image(32LL << 20);
    ASSERT_TRUE(image.attach());
    // Eleven characters, within the 16 bytes ext4 keeps for a label, so a mismatch below cannot
    // come from the length limit.
    const QString label = QStringLiteral("a b;$(x)`y`");
    QString output;
    ASSERT_EQ(FormatScripts::FormatVolume(image.device(), QStringLiteral("ext4"), label, &output), 0)
        << output.toStdString();
    QByteArray probed;
    // -p probes the device itself instead of blkid's cache, which matters once the same device is
    // formatted again. trimmed() drops the closing newline, so the label must not begin or end
    // with a blank.
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-o"),
                                                                QStringLiteral("value"), QStringLiteral("-s"),
                                                                QStringLiteral("LABEL"), image.device()}, &probed), 0);
    EXPECT_EQ(QString::fromUtf8(probed).trimmed(), label);

    ASSERT_EQ(FormatScripts::FormatVolume(image.device(), QStringLiteral("FAT32"), QStringLiteral("USB"), &output), 0)
        << output.toStdString();
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-o"),
                                                                QStringLiteral("value"), QStringLiteral("-s"),
                                                                QStringLiteral("TYPE"), image.device()}, &probed), 0);
    EXPECT_EQ(QString::fromUtf8(probed).trimmed(), QStringLiteral("vfat"));
}

} // namespace
