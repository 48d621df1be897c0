#pragma once
// The two files that carry an unattended run's paths into the program:
//  - a task file per files-and-folders task, in the "VTFTask" folder of the program's data
//    folder, named after the task (no extension): UTF-16 little-endian with a byte-order mark,
//    CR LF line ends, one empty line first, then one path per line;
//  - the file-manager list "Vantrell_Ext.txt" in $XDG_DATA_HOME: UTF-16 text (a byte-order mark
//    is honoured), one absolute path per line, written by the file-manager actions.
//
// A task name taken from outside (a command line) names a file only when it is a plain name,
// so that no name can reach a file outside the task folder.

#include <QString>
#include <QStringList>

class TaskFiles
{
public:
    // Name of the list file and of the task folder.
    static constexpr const char* kListFileName = "Vantrell_Ext.txt";
    static constexpr const char* kTaskFolderName = "VTFTask";

    // Letters, digits, '_', '-' and '.', 1 to 200 characters, not "." and without "..".
    static bool IsValidTaskName(const QString& name);

    // appFolder (with or without its trailing '/') + "VTFTask/"; the task file of a name in it.
    static QString TaskFolder(const QString& appFolder);
    static QString TaskFilePath(const QString& appFolder, const QString& name);

    // The list file: $XDG_DATA_HOME/Vantrell_Ext.txt (the local application-data folder).
    static QString ExplorerListFilePath();

    // Writes a task file: an empty line, then the paths (a path holding a line break cannot be
    // stored and is left out). The folder is created when missing. False when it could not be
    // written completely.
    static bool WriteTaskFile(const QString& path, const QStringList& paths);
    // The lines of a task file, line ends removed, lines of 4 characters or fewer skipped
    // (this skips the empty first line). Empty when the file cannot be read.
    static QStringList ReadTaskFile(const QString& path);

    // Writes the list file (UTF-16LE with byte-order mark, one path per line); false on failure.
    static bool WriteListFile(const QString& path, const QStringList& paths);
    // Every line of a list file, line ends removed (empty lines kept); false when it cannot be
    // opened.
    static bool ReadListFile(const QString& path, QStringList& lines);

    // Text of a UTF-16 file: little-endian unless a byte-order mark says big-endian.
    static QString DecodeUtf16(const QByteArray& bytes);
    // UTF-16LE with byte-order mark, every line ended with CR LF.
    static QByteArray EncodeUtf16Lines(const QStringList& lines);
    // Lines of a text, split at CR LF, LF or CR.
    static QStringList SplitLines(const QString& text);
};
