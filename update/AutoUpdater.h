#pragma once
// The online update: the version list on the update server, the download of a newer package
// into a private folder, its signature check, and handing the verified package to the desktop's
// package installer.
//
// Server layout, below the update base address (registry "Update Server", else built in):
//   upgrade/<ExeName>/<ExeName>.txt   the version list: one "a.b.c.d <file name>" per line, at
//                                     most 4096 bytes
//   upgrade/<ExeName>/<file name>     a package (a Debian package of the program)
//   upgrade/<ExeName>/<file name>.sig its Ed25519 signature (update/PackageSignature.h)
// Everything goes through platform/Https: https only, certificates always verified.
//
// CheckForUpdate blocks its thread for one request; DownloadUpdate runs on a worker thread and
// reports through IDownloadProgress from that thread. The cancel flag may be set from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// A version of four decimal numbers, compared number by number.
using UpdateVersion = std::array<uint32_t, 4>;

// "a.b.c.d" with four decimal numbers (each below 2^32) and nothing else; nothing otherwise.
std::optional<UpdateVersion> ParseUpdateVersion(const QString& text);
QString UpdateVersionText(const UpdateVersion& version);

// One line of the version list: "a.b.c.d", one blank or tab, the file name (blanks around it are
// ignored), and optionally a tab and the package's size in bytes (decimal). The file name must be
// a plain name: not empty, no "/" or "\", no "..", no control characters. Nothing for any other
// line.
struct VersionListEntry
{
    UpdateVersion version{};
    QString fileName;
    qint64 size = 0;   // 0: the list names no size
};
std::optional<VersionListEntry> ParseVersionListLine(const QString& line);
bool IsPlainFileName(const QString& name);

// Receives the progress of a download (on the downloading thread).
class IDownloadProgress
{
public:
    virtual ~IDownloadProgress() = default;
    // The transfer starts; remoteSize is 0 when the server did not tell it.
    virtual void downloadStarted(qint64 remoteSize) = 0;
    // After each piece: the bytes received so far, the elapsed text and the rate text.
    virtual void downloadProgress(qint64 received, const QString& elapsedText, const QString& rateText) = 0;
};

class CAutoUpdater
{
public:
    enum CheckResult {
        kMinorUpdate = 1,
        kMajorUpdate = 2,
        kBothUpdates = 3,
        kNoConnection = 4,
        kListNotFetched = 5,
        kNoInstalledVersion = 8,
        kNoUpdate = 9,
    };
    enum DownloadResult {
        kDownloaded = 0,          // or cancelled (m_bDownloadCancelled tells)
        kDownloadNoConnection = 4,
        kDownloadNotStarted = 5,  // nothing to download, or the request could not be made
        kTransferFailed = 7,      // failed, cut short, longer than announced, or not saved
        kSignatureFailed = 10,    // the package is not signed with the maker's key: deleted
    };

    static constexpr qint64 kMaxVersionListBytes = 4096;
    // No package is larger: the bound of a download whose size nobody named.
    static constexpr qint64 kMaxPackageBytes = qint64(2) * 1024 * 1024 * 1024;

    CAutoUpdater();
    virtual ~CAutoUpdater();
    CAutoUpdater(const CAutoUpdater&) = delete;
    CAutoUpdater& operator=(const CAutoUpdater&) = delete;

    // Fetches the version list and compares it with the installed version.
    int CheckForUpdate();
    // Downloads the package of the last check's minor update into a new private folder (0700),
    // fetches its signature and checks it. Only a package whose signature verified is kept: its
    // path is then in m_strDownloadedInstallerPath. Any earlier download is removed first.
    int DownloadUpdate(IDownloadProgress* page);
    // Hands the downloaded package to the installer command (registry "Installer Command", an
    // argument vector; the package path is appended; default "xdg-open"), after checking its
    // signature once more. False, with the reason, when nothing was started. With a waiter
    // program (setWaiterProgram), the waiter starts the installer, detached from this program,
    // and removes the download folder once the installer is done with the package.
    bool LaunchInstaller(QString* reason);

    // The program that waits for the installer (the program itself, in its kHandOverOption
    // mode); empty: the installer is started directly and its folder goes at the next start.
    static void setWaiterProgram(const QString& program);
    static constexpr const char* kHandOverOption = "--hand-over-update";
    // The waiter's mode; args are what follows the option: the download folder, then the
    // installer's argument vector with the package last. Starts the installer and waits for its
    // end, then until every process seen holding the package open has ended and none has held it
    // for kSettleSeconds, then removes the folder: the installer command may hand the package to
    // a program that reads it after the command has returned (xdg-open does). Refuses any folder
    // but a download folder of its own.
    // The exit status is the installer's; 2 when it could not be started or was refused.
    static int RunInstallerAndRemoveFolder(const QStringList& args);
    static constexpr int kSettleSeconds = 3;
    // Removes the download folder and forgets the package.
    void DiscardDownload();
    // Removes the folders of earlier downloads: a package handed to an installer that has ended
    // (its waiter, still waiting, keeps its folder), or a download the program ended during.
    // Called once at start-up, before any download of this run.
    static void RemoveStaleDownloads();

    // The "Version" value of the key (REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ), or empty.
    static QString ReadInstalledVersion(const QString& keyPath);
    // The installed version: "Version" of the product key, or this build's version when the
    // product key has none.
    static QString InstalledVersionText();
    // The update base address, ending in "/".
    static QString UpdateBaseUrl();
    // The product name on the update server: "ExeName" of the product key, else built in.
    static QString ExeName();
    // The installer command without the package path.
    static QStringList InstallerCommand();

    QString minorVersion() const { return m_strMinorVersion; }
    QString minorFileName() const { return m_strMinorFile; }
    QString majorVersion() const { return m_strMajorVersion; }
    QString majorFileName() const { return m_strMajorFile; }
    // Why the last check or download failed (for the user; English); empty after success.
    QString lastError() const { return m_strLastError; }

    // The key the signatures are checked against; tests sign with a key of their own.
    void setPublicKeyForTesting(const QByteArray& rawPublicKey) { m_publicKey = rawPublicKey; }
    // The bound of a download without a named size; tests use a small one.
    void setPackageLimitForTesting(qint64 bytes) { m_nPackageLimit = bytes; }

    std::atomic<int> m_bDownloadCancelled{0};
    std::atomic<int> m_bDownloadInProgress{0};
    // The verified package of the last download; empty when there is none.
    QString m_strDownloadedInstallerPath;

private:
    QString packageUrl(const QString& fileName) const;

    QString m_strExeName;
    QString m_strMinorVersion;
    QString m_strMinorFile;
    QString m_strMajorVersion;
    QString m_strMajorFile;
    qint64 m_nRemoteSize = 0;
    qint64 m_nMinorListedSize = 0;   // the size the version list names for the minor package
    qint64 m_nPackageLimit = kMaxPackageBytes;
    bool m_bMinorFound = false;
    bool m_bMajorFound = false;
    QString m_strLastError;
    QString m_strDownloadFolder;
    QByteArray m_publicKey;
};
