#pragma once
// The two files that carry an unattended run's paths into the program:
//  - a task file per files-and-folders task, in the "VTFTask" folder of the program's data
//    folder, named after the task (no extension): UTF-16 little-endian with a byte-order mark,
//    CR LF line ends, one empty line first, then one path per line;
//  - the file-manager list "Vantrell_Ext.txt" in $XDG_DATA_HOME: one absolute path per line,
//    written by the file-manager actions or by hand.
//
// The file-manager actions write the list as names are: bytes. Such a list is UTF-8 whose first
// line is kByteListMark; every other line is a path in the stored form of platform/ByteNames.h
// ("\xNN" for a byte that is not UTF-8 or is a control character, "\\" for a backslash), read
// back to exactly the bytes of the name. A line of it that cannot be read so (a backslash that
// starts no escape, bytes that are not UTF-8) is the one line IsUnreadableLine tells, refused by
// its number while the others run. A list without the mark (older lists, lists written by hand)
// is read as before, backslashes and all.
//
// Both are read the same careful way: only a regular file that is not a link, of at most 64 MiB;
// UTF-16 (little- or big-endian by its mark; without a mark by where its zero bytes stand) or
// UTF-8 (with or without its mark). A path may hold any character but a control character, so a
// UTF-16 file is split only at CR LF and a UTF-8 file at LF (a CR before it belongs to the line
// end); a line that still holds a control character is refused by the caller, never split into
// two paths. A file that cannot be read that way is refused as a whole, with the reason.
//
// A task name taken from outside (a command line) names a file only when it is a plain name,
// so that no name can reach a file outside the task folder. The files the program writes are
// private to the user (mode 0600): they name what the user erases.

#include "app/StringTable.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class TaskFiles
{
public:
    // Name of the list file and of the task folder.
    static constexpr const char* kListFileName = "Vantrell_Ext.txt";
    static constexpr const char* kTaskFolderName = "VTFTask";
    // The first line of a list whose paths are stored as bytes.
    static constexpr const char* kByteListMark = "#vantrell-list names-as-bytes";
    // A task or list file larger than this is not a list of paths.
    static constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;

    // The name of the traces task: no task of another kind may carry it, since its start runs
    // the saved trace selection, never a task file.
    static constexpr const char* kTracesTaskName = "EraseTraces";

    // Letters of any script (with their combining marks), the digits 0-9, '_', '-' and '.',
    // 1 to 200 characters, not "." and without "..".
    static bool IsValidTaskName(const QString& name);
    // The characters of name that a task name may not hold, each once, in order of appearance
    // (a control or blank character as U+XXXX); empty when there is none.
    static QString RefusedNameCharacters(const QString& name);

    // appFolder (with or without its trailing '/') + "VTFTask/"; the task file of a name in it.
    static QString TaskFolder(const QString& appFolder);
    static QString TaskFilePath(const QString& appFolder, const QString& name);

    // The list file: $XDG_DATA_HOME/Vantrell_Ext.txt (the local application-data folder).
    static QString ExplorerListFilePath();

    // Writes a task file: an empty line, then the paths (a path holding a line break cannot be
    // stored and is left out). The folder is created (0700) when missing. False when it could not
    // be written completely, or when the file would be named after the traces task.
    static bool WriteTaskFile(const QString& path, const QStringList& paths);
    // Writes the list file (marked UTF-8, every path as its bytes; see above); false on failure.
    static bool WriteListFile(const QString& path, const QStringList& paths);
    // The line that stands for a line of a marked list that cannot be read (it names no path).
    static bool IsUnreadableLine(const QString& line);

    // What reading a task or list file gave.
    struct ReadResult
    {
        bool ok = false;
        QString reason;       // why the file cannot be used, in the language asked for (ok false)
        bool missing = false; // the file does not exist (ok false)
        QStringList lines;    // every line, line ends removed, empty lines kept (ok true)
    };
    static ReadResult ReadPathFile(const QString& path, const LanguageTexts& texts);

    // The lines of a task or list file one at a time, exactly as ReadPathFile gives them, holding
    // no more of the file than a block and the lines decoded from it: a list of a million paths
    // is read in the memory of a few hundred. It opens only what ReadPathFile reads (a regular
    // file, no link, at most kMaxFileBytes). A file that is not text of an accepted encoding is
    // found only where the bad bytes are: read it to its end once before using any line of it.
    class LineStream
    {
    public:
        LineStream();
        ~LineStream();
        LineStream(const LineStream&) = delete;
        LineStream& operator=(const LineStream&) = delete;
        // False with the reason (in the language of texts) when the file cannot be read.
        bool open(const QString& path, const LanguageTexts& texts);
        // The next line; false at the end of the file and when it cannot be read further (then
        // failed() is true and reason() says why).
        bool next(QString& line);
        bool failed() const { return m_failed; }
        bool missing() const { return m_missing; }
        const QString& reason() const { return m_reason; }

    private:
        enum class Encoding { ByteList, Utf8, Utf16LE, Utf16BE };
        bool readBlock();
        bool fail(const QString& reason);

        int m_fd = -1;
        LanguageTexts m_texts = LanguageTexts::system();
        Encoding m_encoding = Encoding::Utf8;
        QByteArray m_pending;   // read, not yet decoded (a part of a line)
        bool m_atEnd = false;
        QStringList m_lines;    // decoded, not yet handed out
        qsizetype m_nextLine = 0;
        bool m_failed = false;
        bool m_missing = false;
        QString m_reason;
    };

    // The lines of a task file's text: those of more than 4 characters (the empty first line of
    // the format is skipped). Empty when the file cannot be read.
    static QStringList ReadTaskFile(const QString& path);

    // Decodes and splits the bytes of a task or list file; false with the reason when they are
    // not text of one of the accepted encodings.
    static bool DecodeLines(const QByteArray& bytes, QStringList& lines, QString& reason,
                            const LanguageTexts& texts);
    // True when the text holds a control character (C0, DEL or C1): such a line is no path a
    // user chose.
    static bool HoldsControlCharacter(const QString& text);
    // UTF-16LE with byte-order mark, every line ended with CR LF.
    static QByteArray EncodeUtf16Lines(const QStringList& lines);
};
