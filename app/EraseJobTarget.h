#pragma once
// Where the producers of erase jobs (the pages, task and list files, the trace runs) put their
// jobs and under which rules: the job list with the state that goes with it, and the values each
// new job is judged by. The application object hands out the one of its own list
// (CVantrellFileEraserApp::JobTarget()); the rules are taken when it is made.
//
// It is a handle: the list, the item pattern and the registry target are its owner's, and a
// producer that is given a const target still fills them.

#include "app/EraseItemNode.h"
#include "app/EraseJobList.h"
#include "app/EraseMode.h"

#include <QString>
#include <memory>

namespace platform { class InstallationView; }

struct EraseJobTarget
{
    EraseJobList& list;
    // The pattern of the item being expanded ("*.*" unless its path names one between '<' and
    // '>'): the walks judge files by it, and the run takes the last one with the list.
    QString& itemPattern;
    // The Windows installation whose hives the registry jobs of the list name (set by the trace
    // producer of a Windows installation); null: the list holds no such jobs.
    std::shared_ptr<platform::InstallationView>& registryTarget;
    // Where the list comes from (EraseSource) and what the run erases: the protection rules
    // judge every job by them.
    int eraseSource = EraseSourceFiles;
    EraseMode mode = EraseMode::FilesFolders;

    // Empties the list and forgets its registry target.
    void clear() const
    {
        list.clear();
        registryTarget.reset();
    }
};
