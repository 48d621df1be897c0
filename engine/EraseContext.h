#pragma once
// What every eraser of a run needs to know about the run, handed to it when it is made: the
// run's stop flag, its ignore list, where its job list came from, whether it writes whole disks
// through sector access, and the item pattern of its folder jobs. The worker builds it from the
// settings and the stop flag it was given; nothing below the windows looks these up elsewhere
// while a run goes on (the windows may change their own copies meanwhile).

#include <QString>
#include <QStringList>
#include <atomic>

struct EraseContext
{
    const std::atomic<int>* stop = nullptr;   // null: the run is never stopped
    QStringList ignoreList;
    int eraseSource = 6;                      // decides the protection rules
    bool deviceMode = false;                  // disk erasure: writes go through sector access
    QString itemPattern = QStringLiteral("*.*");

    bool stopRequested() const { return stop && stop->load() != 0; }
};

// True when a file of a folder job is erased under the item pattern.
bool MatchesItemPattern(const QString& pattern, const QString& path);
