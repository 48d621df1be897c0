#pragma once
// A list of chosen paths that a file-manager start has taken over.
//
// The list file "Vantrell_Ext.txt" is moved into the folder "PendingLists" of the program's data
// folder the moment a start takes it (a move never replaces a file there), so the next
// file-manager action can write its own list while this one waits for another copy of the
// program or runs. Beside it, a second file keeps what each listed path was when it was taken
// (device, inode, generation, birth and status change time of the name itself): a later run of
// the same list erases a path only while it is still that object, so a name that was erased and
// then reused for something else (even at the same inode number) is never touched.
//
// The process that uses a list holds a lock on it; the kernel drops the lock when that process
// ends, however it ends. A list stays until its run has ended: removed by Finish, left in place
// by a run that was killed, so that it is found again (a list whose lock can be taken belongs to
// nobody any more).

#include "app/StringTable.h"
#include "platform/SafeFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class PendingList
{
public:
    static constexpr const char* kFolderName = "PendingLists";
    static QString Folder(const QString& appFolder);

    // Moves listFile into the folder and reads it. False when there is no list file (missing
    // true) or when it cannot be read: then it is put back where it was, and reason says why
    // (in the language of texts).
    static bool Claim(const QString& appFolder, const QString& listFile, PendingList& list,
                      QString& reason, bool& missing, const LanguageTexts& texts);
    // Lists that no living process holds, oldest first, each now held by this process. A list
    // that cannot be read any more is reported in unreadable (its path) and left alone.
    static std::vector<PendingList> Orphans(const QString& appFolder, QStringList* unreadable = nullptr);

    // Removes the list and its identities: its run has ended.
    void Finish();

    bool isValid() const { return m_lock.isLocked(); }
    QString path() const { return m_path; }
    // Every line of the list, line ends removed, empty lines kept. Empty for a long list, which
    // is read as a stream (streamed()).
    const QStringList& lines() const { return m_lines; }
    // A list of more lines than StreamedFrom() is never held: its lines are read from its file
    // as they are needed (TaskFiles::LineStream), and its identities from idsFile() line by line.
    bool streamed() const { return m_streamed; }
    // Lines that are not empty (paths), of a list held or streamed.
    int64_t pathCount() const { return m_pathCount; }
    QString idsFile() const { return idsPath(); }
    // When the identities file was written (ns since the epoch), for identities of an older
    // version.
    int64_t notedAt() const { return m_notedAt; }
    static int64_t StreamedFrom();
    // Tests: lists of more than lines lines are streamed (0: the default).
    static void SetStreamedFromForTests(int64_t lines);
    // What line i named when the list was taken; exists false when it named nothing. An unknown
    // identity (the list was taken by a run that was killed before it noted them) has known false.
    struct Noted
    {
        bool known = false;
        platform::safefile::Identity identity;
        // Noted by an older version as device and inode only, at notedAt (ns since the epoch).
        bool inodeOnly = false;
        int64_t notedAt = 0;
        // Whether now is still the object noted; false where that cannot be told.
        bool sameAs(const platform::safefile::Identity& now) const;
    };
    Noted noted(int i) const;
    // One line of the identities file (notedAt: when the file was written).
    static Noted ParseNoted(const QByteArray& row, int64_t notedAt);

private:
    bool load(QString& reason, const LanguageTexts& texts);
    void noteIdentities();
    QString idsPath() const { return m_path + QStringLiteral(".ids"); }

    QString m_path;
    QStringList m_lines;
    bool m_streamed = false;
    int64_t m_pathCount = 0;
    int64_t m_notedAt = 0;
    QList<Noted> m_noted;
    platform::safefile::FileLock m_lock;
};
