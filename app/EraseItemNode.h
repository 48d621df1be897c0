#pragma once
// One job of the erase job list: what to erase, where and how big. How it is overwritten (the
// algorithm and the verification) is the run's, taken from the settings when the run starts, and
// the same for every job of it. Jobs are created only through AddEraseItem
// (engine/EraseJobExpansion.h) and AddDiskEraseItem and belong to the EraseJobList that holds them.

#include <QString>
#include <cstdint>
#include <memory>

class ListJobSource;

// Kind codes of a job. No other code is ever created.
enum EraseItemKind : int32_t {
    EraseKindFile = 0,        // overwrite and delete one file (also a file of a trace)
    EraseKindFolder = 1,      // remove a folder whose files are queued before it, a trace folder, or
                              // a folder the run walks and empties itself (bWalked)
    EraseKindRegistry = 2,    // delete a registry key or value trace
    EraseKindFreeSpace = 140, // erase the free space of a volume
    EraseKindVolume = 503,    // erase a whole volume
    EraseKindDisk = 5031,     // erase a whole physical disk
};

// Where the current list came from (CVantrellFileEraserApp::m_nEraseSource).
enum EraseSource : int {
    EraseSourceExplorerMenu = 0, // initial value; the file-manager context-menu launch
    EraseSourceScheduled = 2,    // the scheduled-task launch
    EraseSourceFiles = 6,        // Erase Now on the files-and-folders page
    EraseSourceTraces = 7,       // Erase Now on the traces page
};

// The catalogue id of the Recycle Bin trace: its jobs end the run with the recycle-bin step.
constexpr int32_t kRecycleBinTraceId = 601000;

struct EraseItemNode
{
    int32_t nRef = 0;            // kind 2: the registry root key of the job; 0 for every other kind
    int32_t nKind = EraseKindFile;
    QString strCaption;          // label the producer gave (trace item name, page caption, or empty)
    QString strPath;             // kind 0: file; 1: folder; 2: key path below nRef; 140/503: volume
                                 // root; 5031: empty
    int64_t nSize = 0;           // bytes the job stands for; feeds the run's totals
    uint8_t byDisk = 0;          // kind 5031 only: 0x80 + disk number

    // Kind 0 only: the path names a symbolic link that a folder walk found (or that was chosen
    // itself). Erasing it means removing the link name (unlinkat without following it); the link
    // is never opened, and its target is never read, written or removed. A file eraser that
    // opens paths with O_NOFOLLOW gets ELOOP for such a path, so a job whose flag is ignored fails
    // safely instead of reaching the target.
    bool bLink = false;

    // Kinds 0 and 1: the job was refused when it was queued (a protected place, reached for
    // example through a link given with a trailing "/"), and this is the string id of the
    // reason; 0 for a job to erase. A refused job is reported "Failed" with its reason and
    // nothing of it is touched.
    int32_t nRefusal = 0;

    // The catalogue id of the trace item whose paths made this job (601000 the recycle bins ...);
    // 0 for jobs of every other producer.
    int32_t nTraceId = 0;

    // Kind 1 only: the run walks the folder itself and erases what it finds as it goes (a
    // folder chosen on the files-and-folders page, the folder of a trace). The list holds the one
    // job, never a job per file: nSize is the bytes and nItemCount the files and folders that a
    // counting walk found when the job was queued (the folder itself included when it will be
    // removed), and every file the run erases leaves its own line and record, as a file job would.
    bool bWalked = false;
    // Walked jobs only: the folder is emptied and stays (a system trace's folder, the temporary
    // folder); the FIFOs, sockets and device nodes directly in it stay too.
    bool bKeepFolder = false;
    // Walked jobs only: the folder of a trace. Like the folder jobs a trace used to queue per
    // folder, each folder of the walk is put to the ignore list when it would be removed (an
    // ignored folder stays, with its line), after its files were judged one by one.
    // Its item pattern is the one its path names (GetTextInAngleBrackets), as the trace's was.
    bool bTraceFolder = false;
    // How many items the job stands for (the confirmation's count); 1 for every other job.
    int64_t nItemCount = 1;

    // A list job (kind 0): the jobs of a long list file, which the run reads from this source as
    // it goes (app/ListJobSource.h). nSize and nItemCount are the list's; strPath names the list
    // file. Null for every other job.
    std::shared_ptr<ListJobSource> pListSource;

    // Next job in list order, null at the tail. The list owns every node; pNext never owns.
    EraseItemNode* pNext = nullptr;
};
