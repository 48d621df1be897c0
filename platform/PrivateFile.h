#pragma once
// Writes a file whole or not at all. The bytes go to a temporary file beside the target, made
// with the target's mode from its first byte (0600 unless told otherwise), and only once every
// byte was written and synced does it take the target's name; then the folder is synced, so that
// the new name survives a crash. Any failure, including a kill at any moment, leaves the old
// file as it was (and at most the temporary beside it), and errorString() says what failed and
// why. A symbolic link at the target is replaced by the file, never written through.
//
// Writes are not buffered: each write reaches the kernel at once, so a full disk or a file that
// grows too large is seen at the write that meets it, never later by a flush nobody checks.

#include <QIODevice>
#include <QString>

namespace platform {

class PrivateFile : public QIODevice
{
public:
    enum class Access {
        Private,   // 0600: only the user reads it
        Shared,    // the old file's mode, or what a new file gets under the umask
    };

    explicit PrivateFile(const QString& path, Access access = Access::Private);
    ~PrivateFile() override;   // removes the temporary unless commit() gave it the name

    // Creates the temporary file; mode must be WriteOnly.
    bool open(OpenMode mode = WriteOnly) override;
    // Syncs the data, gives it the target's name and syncs the folder. False, with the old
    // file untouched, when a write failed, cancel() was called, or a step here fails.
    bool commit();
    // Gives up: commit() will fail and leave the old file.
    void cancel();

    bool isSequential() const override { return true; }
    QString path() const { return m_path; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void fail(const QString& what, int error);
    void discardTemporary();

    QString m_path;
    Access m_access;
    QByteArray m_tempName;   // the temporary's name, as the kernel takes it
    int m_fd = -1;
    bool m_failed = false;
};

// Writes bytes as the whole file path (see PrivateFile); false, with the reason in error, when
// the old file stays.
bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      PrivateFile::Access access = PrivateFile::Access::Private);

} // namespace platform
