#pragma once
// Erase jobs from trace items and from the rows of the files-and-folders page. A trace's folder
// and a folder chosen on the files page each become one walked folder job
// (EraseItemNode::bWalked): the run walks it with the safe walk of platform/FileWalk and erases
// its files as it goes, depth first, each emptied folder after its files, and the list holds only
// the numbers of a counting walk, whatever the size of the tree. The walks ask the protection
// rules (ProtectedPaths) for every entry they find.
//
// What the walks do with what Linux has and the original platform had not:
//  - a symbolic link becomes a file job for the link itself (EraseItemNode::bLink), never
//    followed, its target never touched;
//  - FIFOs, sockets and device nodes found by a walk get no job of their own: they hold no data,
//    and opening them for an overwrite would block (FIFO) or reach a device. The folder job
//    removes their names; one chosen by itself becomes a file job that removes its name;
//  - a folder on another mount (a mounted volume, a bind mount) is neither entered nor queued.

#include "app/EraseItemNode.h"
#include "app/StringTable.h"

#include <QString>
#include <atomic>
#include <cstdint>

class ProtectedPaths;
struct EraseJobTarget;
struct TracePath;

// The jobs go into jobs.list (how they are overwritten is the run's, chosen when it starts),
// judged by its source and mode; the walks keep the item pattern of the path being expanded
// in jobs.itemPattern.

// Appends one job. A file or folder job whose path is "/", a volume root, a home folder itself or
// a system folder is queued refused (with its reason), never as a job to erase.
void AddEraseItem(const EraseJobTarget& jobs, const QString& caption, int32_t ref,
                  const QString& path, int64_t size, EraseItemKind kind);
// The job of one line of a long list (app/ListJobSource.h), made on the run's thread without the
// erase list: what a list line queues through AddEraseItem, judged by rules and the judged source
// of the list's run, as a copy of model (the list job) with the source cleared. False when the
// line makes no job (a folder path of one character). A file's size is not looked up: the list's
// counting pass has counted it.
bool ListedPathJob(const QString& line, const EraseItemNode& model, const ProtectedPaths& rules,
                   int judgedSource, EraseItemNode& job);
// Queues the jobs of one trace item (its registry paths, files and "/*" folders). itemId is the
// catalogue id of the item: a system trace (601000 to 626000) empties the folders it names and
// never removes them (the Trash, the temporary and cache folders stay).
void ExpandTracePaths(const EraseJobTarget& jobs, const QString& name, const TracePath* firstPath,
                      int itemId = 0);
// True for the catalogue ids of the system traces.
bool IsSystemTraceId(int itemId);

// Queues one row of the files-and-folders page; false only for an empty text. The text is taken
// exactly as given (never trimmed) and decided once by platform::fs::chooseEntry. A folder is
// one walked folder job carrying the count and bytes of what the run will find in it. The jobs'
// caption is in the language of texts.
bool CollectFilesUnderPath(const EraseJobTarget& jobs, const QString& text, const LanguageTexts& texts);
// A job per file and per removable sub-folder of folder, depth first, with the walked jobs' rules
// (the item pattern in jobs.itemPattern): what a walked folder job stands for, one job each.
void ScanFolder(const EraseJobTarget& jobs, const QString& caption, const QString& folder);

// The text between the first '<' and the next '>' (at most 259 characters); "*.*" without '<'.
QString GetTextInAngleBrackets(const QString& text);

// Bytes of a file (recursive false: the entry the path names, or the first match of a wildcard;
// 0 for a folder, a link or nothing) or of a whole tree (recursive true: every regular file below,
// links not followed, other mounts not entered).
int64_t GetFolderSize(const QString& path, bool recursive);
// Entries below a folder that are no folders (files, links, special files), as the folder walk
// finds them: links not followed, other mounts not entered. Stops early, with what it has
// counted, once stop is set.
int64_t CountFilesBelow(const QString& folder, const std::atomic<int>& stop);

// Linux paths have no short form and need none: both return the path unchanged.
QString ToShortPathIfLong(const QString& path);
QString GetShortPath(const QString& path);

// One part of a path: 0 the drive (always empty: Linux paths have none), 1 the folder with its
// leading and trailing '/', 2 the file name without extension, 3 the extension with its dot;
// any other part gives an empty text.
QString GetPathPart(const QString& path, int part);
