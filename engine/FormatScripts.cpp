/*
 * Composes two diskpart text files from a list of drive letters and, separately, formats a block
 * device by running a mkfs program. WriteFormatScripts drives the first path: ScriptText builds
 * each text, asking appFacts about each letter and FormatLine for its format command. FormatVolume
 * drives the second: FormatProgram picks the program and its argument vector, and QProcess runs it
 * to its end. The two paths share no state, and neither calls the other.
 */
#include "engine/FormatScripts.h"

#include "app/Drives.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QProcess>

namespace {

FormatScripts::VolumeFacts appFacts(const QString& letter)
{
    FormatScripts::VolumeFacts f;
    GetDriveFileSystem(letter + QStringLiteral(":\\"), &f.fileSystem, &f.label);
    // FormatLine tests for this word; an empty name without a label would give "format fs= quick".
    if (f.fileSystem.isEmpty())
        f.fileSystem = QStringLiteral("RAW");
    return f;
}

} // namespace

QString FormatScripts::FormatLine(const QString& fileSystem, const QString& label)
{
    if (fileSystem == QLatin1String("RAW") && label.isEmpty())
        return QStringLiteral("format fs=ntfs quick");
    if (label.isEmpty())
        return QStringLiteral("format fs=") + fileSystem + QStringLiteral(" quick");
    return QStringLiteral("format fs=") + fileSystem + QStringLiteral(" label=") + label
           + QStringLiteral(" quick");
}

// Kind 0 uses only the folder; any other kind uses only the letters and the lookup. For letter E
// with NTFS and no label, kind 1 gives "select volume E", "format fs=NTFS quick" and "exit".
QByteArray FormatScripts::ScriptText(const QString& folder, const QStringList& letters, int kind,
                                     FactsLookup facts)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (kind == 0) {
        text = QStringLiteral("diskpart /s \"") + folder + QStringLiteral("Disklist.scr\" > \"")
               + folder + QStringLiteral("DiskResult.txt\"  ") + crlf;
    } else {
        for (const QString& letter : letters) {
            const VolumeFacts f = facts(letter);
            text += QStringLiteral("select volume ") + letter + crlf
                    + FormatLine(f.fileSystem, f.label) + crlf;
        }
    }
    text += QStringLiteral("exit");
    return text.toLocal8Bit();
}

bool FormatScripts::WriteDiskpartScript(const QString& folder, const QString& fileName,
                                        const QStringList& letters, int kind, FactsLookup facts)
{
    return platform::writePrivateFile(folder + fileName, ScriptText(folder, letters, kind, facts));
}

void FormatScripts::WriteFormatScripts(const QString& diskpartFolder, QStringList& driveLetters)
{
    QString folder = diskpartFolder;
    // The file names are appended by plain concatenation, here and inside the batch text, so the
    // separator has to be there.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!folder.isEmpty() && !driveLetters.isEmpty()) {
        QDir().mkpath(folder);
        WriteDiskpartScript(folder, QStringLiteral("Diskapart.bat"), driveLetters, 0, appFacts);
        WriteDiskpartScript(folder, QStringLiteral("Disklist.scr"), driveLetters, 1, appFacts);
    }
    // Emptied even when nothing was written, so a letter is not carried over into the next call.
    driveLetters.clear();
}

QString FormatScripts::FormatProgram(const QString& fileSystem, const QString& label,
                                     const QString& device, QStringList* args)
{
    const QString fs = fileSystem.toLower();
    // Cleared before the choice, so an unknown file system leaves no old arguments beside the
    // empty program name.
    args->clear();
    QString program;
    if (fs == QLatin1String("raw") || fs == QLatin1String("ntfs")) {
        program = QStringLiteral("mkfs.ntfs");
        *args << QStringLiteral("-Q") << QStringLiteral("-F");
        if (!label.isEmpty())
            *args << QStringLiteral("-L") << label;
    } else if (fs == QLatin1String("fat32") || fs == QLatin1String("fat") || fs == QLatin1String("vfat")) {
        program = QStringLiteral("mkfs.vfat");
        // Here -F sets the FAT size, while for mkfs.ntfs and the ext programs it means force.
        // Plain "fat" and "vfat" leave the size to mkfs.vfat.
        if (fs == QLatin1String("fat32"))
            *args << QStringLiteral("-F") << QStringLiteral("32");
        if (!label.isEmpty())
            *args << QStringLiteral("-n") << label;
    } else if (fs == QLatin1String("exfat")) {
        program = QStringLiteral("mkfs.exfat");
        if (!label.isEmpty())
            *args << QStringLiteral("-n") << label;
    } else if (fs == QLatin1String("ext2") || fs == QLatin1String("ext3") || fs == QLatin1String("ext4")) {
        program = QStringLiteral("mkfs.") + fs;
        *args << QStringLiteral("-q") << QStringLiteral("-F");
        if (!label.isEmpty())
            *args << QStringLiteral("-L") << label;
    } else if (fs == QLatin1String("xfs") || fs == QLatin1String("btrfs")) {
        program = QStringLiteral("mkfs.") + fs;
        *args << QStringLiteral("-f");
        if (!label.isEmpty())
            *args << QStringLiteral("-L") << label;
    } else {
        return {};
    }
    // "--" ends the options: a device path can never be taken for one.
    if (program != QLatin1String("mkfs.vfat") && program != QLatin1String("mkfs.ntfs"))
        *args << QStringLiteral("--");
    *args << device;
    return program;
}

int FormatScripts::FormatVolume(const QString& device, const QString& fileSystem,
                                const QString& label, QString* output)
{
    QStringList args;
    const QString program = FormatProgram(fileSystem, label, device, &args);
    // The leading slash also keeps a device from being read as an option by mkfs.vfat and
    // mkfs.ntfs, which get no "--".
    if (program.isEmpty() || !device.startsWith(QLatin1Char('/')))
        return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(30000))
        return -1;
    // Waits without a time limit, blocking the calling thread until mkfs ends.
    process.waitForFinished(-1);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // An exit code means nothing after a crash, so that case gives -1 too, although the program
    // had started.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
