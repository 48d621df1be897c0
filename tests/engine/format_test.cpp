// Format scripts: the exact bytes of the two files, and the mkfs argument vectors that stand in
// for diskpart's format.

#include "engine/FormatScripts.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Compares generated scripts and argument lists with fixed literals, so no volume is formatted
// here. This function is the callback through which the script code asks for a letter's file
// system and label. Its three answers cover a labelled volume, an unlabelled one and, for letters
// other than D and E, an unformatted one.
FormatScripts::VolumeFacts facts(const QString& letter)
{
    if (letter == QLatin1String("D"))
        return {QStringLiteral("NTFS"), QStringLiteral("Data")};
    if (letter == QLatin1String("E"))
        return {QStringLiteral("FAT32"), QString()};
    return {QStringLiteral("RAW"), QString()};
}

TEST(FormatScripts, ScriptOfTwoVolumesHasFiveLines)
{
    // The 1 asks for the diskpart script, where 0 gives the batch file. Two lines per volume plus
    // exit make 2 * 2 + 1 = 5, and no line break follows exit.
    const QByteArray text = FormatScripts::ScriptText(QStringLiteral("/x/VTDISKPART/"),
                                                      {QStringLiteral("D"), QStringLiteral("E")}, 1, facts);
    EXPECT_EQ(text, QByteArray("select volume D\r\nformat fs=NTFS label=Data quick\r\n"
                               "select volume E\r\nformat fs=FAT32 quick\r\nexit"));
}

TEST(FormatScripts, FormatLines)
{
    struct Case { const char* fs; const char* label; const char* line; };
    // RAW becomes ntfs in the row without a label but stays RAW with the label Old. An empty label
    // drops the whole label= part.
    for (const Case& c : {Case{"RAW", "", "format fs=ntfs quick"},
                          Case{"RAW", "Old", "format fs=RAW label=Old quick"},
                          Case{"ext4", "", "format fs=ext4 quick"},
                          Case{"NTFS", "My Data", "format fs=NTFS label=My Data quick"}})
        EXPECT_EQ(FormatScripts::FormatLine(QString::fromLatin1(c.fs), QString::fromLatin1(c.label)),
                  QString::fromLatin1(c.line));
}

TEST(FormatScripts, BatchFileHasTwoLinesTheSecondExit)
{
    // The folder ends in a slash because file names are appended to it directly.
    const QByteArray text = FormatScripts::ScriptText(QStringLiteral("/x/VTDISKPART/"), {QStringLiteral("D")}, 0, facts);
    EXPECT_EQ(text, QByteArray("diskpart /s \"/x/VTDISKPART/Disklist.scr\" > \"/x/VTDISKPART/DiskResult.txt\"  \r\nexit"));
}

TEST(FormatScripts, FilesAreWrittenByteExact)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Z is unknown to facts, so it comes back as RAW without a label and the script says fs=ntfs.
    ASSERT_TRUE(FormatScripts::WriteDiskpartScript(folder, QStringLiteral("Disklist.scr"),
                                                   {QStringLiteral("Z")}, 1, facts));
    QFile f(folder + QStringLiteral("Disklist.scr"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("select volume Z\r\nformat fs=ntfs quick\r\nexit"));
}

TEST(FormatScripts, LabelIsOneArgumentAndDeviceNeverAnOption)
{
    QStringList args;
    // Twenty characters, more than ext4 would hold, which is fine because FormatProgram only fills
    // the list and no mkfs runs.
    const QString label = QStringLiteral("a b; $(rm -rf /) `x`");
    EXPECT_EQ(FormatScripts::FormatProgram(QStringLiteral("ext4"), label, QStringLiteral("/dev/loop9"), &args),
              QStringLiteral("mkfs.ext4"));
    // The label stays one list element, blanks included, and "--" ends the options before the
    // device.
    EXPECT_EQ(args, (QStringList{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"), label,
                                 QStringLiteral("--"), QStringLiteral("/dev/loop9")}));
    EXPECT_EQ(FormatScripts::FormatProgram(QStringLiteral("FAT32"), QStringLiteral("USB"), QStringLiteral("/dev/sdz1"), &args),
              QStringLiteral("mkfs.vfat"));
    EXPECT_EQ(args, (QStringList{QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-n"),
                                 QStringLiteral("USB"), QStringLiteral("/dev/sdz1")}));
    // RAW selects ntfs here too, in step with FormatLine.
    EXPECT_EQ(FormatScripts::FormatProgram(QStringLiteral("RAW"), QString(), QStringLiteral("/dev/sdz1"), &args),
              QStringLiteral("mkfs.ntfs"));
    EXPECT_TRUE(args.contains(QStringLiteral("-Q")));
    // Failure has two forms: an empty program name for an unknown file system, and -1 from
    // FormatVolume.
    EXPECT_TRUE(FormatScripts::FormatProgram(QStringLiteral("hfs"), QString(), QStringLiteral("/dev/sdz1"), &args).isEmpty());
    EXPECT_EQ(FormatScripts::FormatVolume(QStringLiteral("relative"), QStringLiteral("ext4"), QString()), -1);
}

} // namespace
