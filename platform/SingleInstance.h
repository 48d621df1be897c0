#pragma once
// The lock that keeps a second copy of the program from running for the same user (where
// Windows programs take a named mutex).
//
// A QLockFile with a fixed name in a folder private to the user: the runtime folder
// ($XDG_RUNTIME_DIR), else the folder "Instance" (mode 0700) of the program's data folder, so
// that the sessions of one user on other machines or containers sharing /tmp never wait for
// each other. A lock whose process has died is taken over; a lock of a living process is never,
// however old it is. When the runtime folder cannot take the lock file, the private folder does;
// only when neither can, the temp folder with the user id in the name.

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

class SingleInstance
{
public:
    explicit SingleInstance(const QString& name = QStringLiteral("vantrell-file-eraser"));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this object holds the lock (also when it already held it).
    bool tryAcquire();
    void release();
    bool isHeld() const;

    // The lock file's path (the fallback folder's after a fallback).
    QString lockFilePath() const { return m_path; }
    // Who holds the lock now: the process id and its command line ("1234: vantrell 2"); empty
    // when that cannot be told.
    QString holderDescription() const;

private:
    QString m_name;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace platform
