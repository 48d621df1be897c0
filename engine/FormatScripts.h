#pragma once
// Format scripts of the volume page: after whole volumes are handed to the erase list, a
// script that would quick-format each of them again with its present file system and label
// ("Disklist.scr") and a batch file that would run it ("Diskapart.bat") are written into the
// program's diskpart folder. Nothing in the program runs either file.
//
// Where a volume really is formatted again, the stand-in for diskpart is the matching mkfs
// program, started through QProcess with an argument vector (never a shell or a script file):
//   "select volume L"                  -> the block device of the volume with letter L
//   "format fs=F quick"                -> mkfs for F on that device (ntfs: -Q, the quick format;
//                                         the other mkfs programs only write metadata anyway)
//   "format fs=F label=X quick"        -> the same with the label X as one argument
//   a volume without file system       -> NTFS, as the script says
//   "exit"                             -> the end of the list

#include <QString>
#include <QStringList>


class FormatScripts
{
public:
    // The text of "Diskapart.bat" (kind 0) or "Disklist.scr" (kind 1) for the drive letters
    // `letters`, with lines ended by CR LF and the last line "exit" without an ending. `folder`
    // ends with a separator. `fileSystemOf` gives the file system and label of a letter.
    struct VolumeFacts
    {
        QString fileSystem;   // "RAW" when there is none
        QString label;
    };
    using FactsLookup = VolumeFacts (*)(const QString& letter);
    static QByteArray ScriptText(const QString& folder, const QStringList& letters, int kind,
                                 FactsLookup facts);

    // The format line of one volume: "format fs=ntfs quick", "format fs=F quick" or
    // "format fs=F label=X quick".
    static QString FormatLine(const QString& fileSystem, const QString& label);

    // Writes one of the two files; false when it could not be written (callers ignore it).
    static bool WriteDiskpartScript(const QString& folder, const QString& fileName,
                                    const QStringList& letters, int kind, FactsLookup facts);

    // Writes both files for driveLetters (the volumes the volume page handed over) into
    // diskpartFolder and empties the list.
    static void WriteFormatScripts(const QString& diskpartFolder, QStringList& driveLetters);

    // The mkfs program and its arguments that format `device` with `fileSystem` and `label`;
    // empty program when the file system has no mkfs here.
    static QString FormatProgram(const QString& fileSystem, const QString& label,
                                 const QString& device, QStringList* args);
    // Runs the mkfs of FormatProgram; returns its exit code (-1 when it did not run). The
    // output goes to *output when given.
    static int FormatVolume(const QString& device, const QString& fileSystem, const QString& label,
                            QString* output = nullptr);
};
