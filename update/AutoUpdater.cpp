#include "update/AutoUpdater.h"

#include "app/ProductVersion.h"
#include "app/RegistryKeys.h"
#include "app/Texts.h"
#include "platform/Https.h"
#include "platform/Registry.h"
#include "update/PackageSignature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cmath>
#include <climits>
#include <dirent.h>
#include <unistd.h>

namespace https = platform::https;
namespace reg = platform::registry;

namespace {

// The maker's update server, used when the product key names none.
const char kBuiltInUpdateBase[] = "https://update.morvane.com/";
const char kBuiltInExeName[] = "VantrellFileEraser";
const char kBuiltInInstaller[] = "xdg-open";

const QString kUpdateServerValue = QStringLiteral("Update Server");
const QString kInstallerCommandValue = QStringLiteral("Installer Command");

constexpr qint64 kMaxSignatureReply = 4096;

bool isDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString readText(const QString& name)
{
    const std::optional<reg::Value> v = reg::queryValue(reg::Root::CurrentUser, kProductKey, name);
    if (!v || (v->type != reg::Type::Sz && v->type != reg::Type::ExpandSz))
        return QString();
    return v->toString().trimmed();
}

// Where the private download folders ("update-XXXXXX") are made.
QString downloadRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Vantrell");
}

// Removes the private download folder and everything in it.
void removeFolder(const QString& folder)
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

QString signaturePath(const QString& packagePath)
{
    return packagePath + QStringLiteral(".sig");
}

// The lock that the waiter of a folder holds while it waits: start-up leaves such a folder alone.
const QString kWaiterLockName = QStringLiteral("waiter.lock");

QString& waiterProgram()
{
    static QString program;
    return program;
}

// The processes that have path open (of those this user may look into).
QList<qint64> processesHolding(const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    QList<qint64> holders;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QByteArray fdFolder = QFile::encodeName(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
        DIR* fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue;
        while (const dirent* e = ::readdir(fds)) {
            if (e->d_name[0] == '.')
                continue;
            char link[PATH_MAX];
            const ssize_t n = ::readlinkat(::dirfd(fds), e->d_name, link, sizeof(link));
            if (n > 0 && QByteArray(link, int(n)) == target) {
                holders << pid.toLongLong();
                break;
            }
        }
        ::closedir(fds);
    }
    return holders;
}

// A download folder of this user's own: "update-*" right below the download root, a real folder.
bool isOwnDownloadFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.fileName().startsWith(QStringLiteral("update-")) && !info.isSymLink() && info.isDir()
           && info.ownerId() == ::geteuid()
           && QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(downloadRoot()).canonicalFilePath();
}

} // namespace

std::optional<UpdateVersion> ParseUpdateVersion(const QString& text)
{
    const QList<QStringView> parts = QStringView(text).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    UpdateVersion v{};
    for (int i = 0; i < 4; ++i) {
        if (!isDigits(parts[i]))
            return std::nullopt;
        bool ok = false;
        const qulonglong n = parts[i].toULongLong(&ok);
        if (!ok || n > 0xffffffffull)
            return std::nullopt;
        v[size_t(i)] = uint32_t(n);
    }
    return v;
}

QString UpdateVersionText(const UpdateVersion& v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

std::optional<VersionListEntry> ParseVersionListLine(const QString& line)
{
    int sep = -1;
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')) {
            sep = i;
            break;
        }
    }
    if (sep <= 0)
        return std::nullopt;
    const std::optional<UpdateVersion> version = ParseUpdateVersion(line.left(sep));
    if (!version)
        return std::nullopt;
    QString rest = line.mid(sep + 1).trimmed();
    qint64 size = 0;
    // A tab after the file name starts its size (a plain file name holds no tab).
    const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
    if (tab > 0) {
        bool ok = false;
        size = rest.mid(tab + 1).trimmed().toLongLong(&ok);
        if (!ok || size <= 0)
            return std::nullopt;
        rest.truncate(tab);
    }
    const QString name = rest.trimmed();
    if (!IsPlainFileName(name))
        return std::nullopt;
    return VersionListEntry{*version, name, size};
}

CAutoUpdater::CAutoUpdater() : m_publicKey(update::builtInPublicKey()) {}

CAutoUpdater::~CAutoUpdater() = default;

QString CAutoUpdater::ReadInstalledVersion(const QString& keyPath)
{
    const std::optional<reg::Value> v = reg::queryValue(reg::Root::CurrentUser, keyPath, QStringLiteral("Version"));
    if (!v)
        return QString();
    if (v->type == reg::Type::Sz || v->type == reg::Type::ExpandSz)
        return v->toString();
    if (v->type == reg::Type::MultiSz) {
        const QStringList items = v->toStringList();
        return items.isEmpty() ? QString() : items.first();
    }
    return QString();
}

QString CAutoUpdater::InstalledVersionText()
{
    // The package manager installs the program, not an installer of ours that would write the
    // value: without it the version is this build's own.
    const std::optional<reg::Value> v =
        reg::queryValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("Version"));
    return v ? ReadInstalledVersion(kProductKey) : QLatin1String(kProductVersion);
}

QString CAutoUpdater::UpdateBaseUrl()
{
    QString base = readText(kUpdateServerValue);
    if (base.isEmpty())
        base = QLatin1String(kBuiltInUpdateBase);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString CAutoUpdater::ExeName()
{
    const QString name = readText(QStringLiteral("ExeName"));
    return name.isEmpty() ? QLatin1String(kBuiltInExeName) : name;
}

QStringList CAutoUpdater::InstallerCommand()
{
    const std::optional<reg::Value> v =
        reg::queryValue(reg::Root::CurrentUser, kProductKey, kInstallerCommandValue);
    QStringList argv;
    if (v && v->type == reg::Type::MultiSz)
        argv = v->toStringList();
    while (!argv.isEmpty() && argv.last().isEmpty())
        argv.removeLast();
    if (argv.isEmpty() || argv.first().isEmpty())
        argv = QStringList{QLatin1String(kBuiltInInstaller)};
    return argv;
}

QString CAutoUpdater::packageUrl(const QString& fileName) const
{
    // Each name is one path segment, whatever characters it holds.
    return UpdateBaseUrl() + QStringLiteral("upgrade/")
           + QString::fromLatin1(QUrl::toPercentEncoding(m_strExeName)) + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

int CAutoUpdater::CheckForUpdate()
{
    m_strLastError.clear();
    m_bMinorFound = false;
    m_bMajorFound = false;
    const QString installedText = InstalledVersionText();
    const std::optional<UpdateVersion> installed = ParseUpdateVersion(installedText.trimmed());
    if (!installed) {
        m_strLastError = QStringLiteral("The installed version \"%1\" is not a version of four numbers.")
                             .arg(installedText);
        return kNoInstalledVersion;
    }
    m_strExeName = ExeName();
    if (!IsPlainFileName(m_strExeName)) {
        m_strLastError = QStringLiteral("The product name \"%1\" is not a plain name.").arg(m_strExeName);
        return kNoInstalledVersion;
    }

    https::Options options;
    // A longer list is not a list of this program: refused whole rather than read cut.
    options.maxBodyBytes = kMaxVersionListBytes;
    const https::Reply reply = https::get(packageUrl(m_strExeName + QStringLiteral(".txt")), options);
    if (!reply.ok()) {
        m_strLastError = reply.reason;
        return reply.error == https::Error::Transport || reply.error == https::Error::TimedOut
                   ? kNoConnection
                   : kListNotFetched;
    }

    std::optional<VersionListEntry> major, minor;
    const QStringList lines = QString::fromUtf8(reply.body).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const std::optional<VersionListEntry> e = ParseVersionListLine(line.trimmed());
        if (!e || e->version <= *installed)
            continue;
        // The newest entry of each kind wins, wherever it stands in the list.
        std::optional<VersionListEntry>& slot = e->version[0] > (*installed)[0] ? major : minor;
        if (!slot || e->version > slot->version)
            slot = e;
    }
    if (major) {
        m_strMajorVersion = UpdateVersionText(major->version);
        m_strMajorFile = major->fileName;
        m_bMajorFound = true;
    }
    if (minor) {
        m_strMinorVersion = UpdateVersionText(minor->version);
        m_strMinorFile = minor->fileName;
        m_nMinorListedSize = minor->size;
        m_bMinorFound = true;
    }
    if (m_bMajorFound && m_bMinorFound)
        return kBothUpdates;
    if (m_bMajorFound)
        return kMajorUpdate;
    if (m_bMinorFound)
        return kMinorUpdate;
    return kNoUpdate;
}

void CAutoUpdater::RemoveStaleDownloads()
{
    const QDir root(downloadRoot());
    for (const QString& name : root.entryList({QStringLiteral("update-*")},
                                              QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        // A waiter still waits for its installer: the package may not be read yet.
        QLockFile waiter(root.filePath(name) + QLatin1Char('/') + kWaiterLockName);
        waiter.setStaleLockTime(0);
        if (QFileInfo::exists(waiter.fileName()) && !waiter.tryLock(0))
            continue;
        waiter.unlock();
        removeFolder(root.filePath(name));
    }
}

void CAutoUpdater::setWaiterProgram(const QString& program)
{
    waiterProgram() = program;
}

int CAutoUpdater::RunInstallerAndRemoveFolder(const QStringList& args)
{
    if (args.size() < 3)
        return 2;
    const QString folder = args.first();
    QStringList argv = args.mid(1);
    const QString package = argv.last();
    if (!isOwnDownloadFolder(folder) || QFileInfo(package).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return 2;
    // Held while the installer may still need the package; start-up leaves the folder alone.
    QLockFile lock(folder + QLatin1Char('/') + kWaiterLockName);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return 2;
    // The kernel names an open file by its path with every link resolved.
    const QString opened = QFileInfo(package).canonicalFilePath();
    const QString program = argv.takeFirst();
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(program, argv);
    int status = 2;
    if (installer.waitForStarted(30000)) {
        installer.waitForFinished(-1);
        status = installer.exitStatus() == QProcess::NormalExit ? installer.exitCode() : 2;
        // The command may have handed the package on (xdg-open starts the desktop's installer,
        // which opens it a moment later, and may read it again when the user confirms): the
        // folder goes once every program that opened it has ended and nobody has opened it for
        // a while.
        QSet<qint64> readers;
        QElapsedTimer free;
        free.start();
        QElapsedTimer total;
        total.start();
        while (free.elapsed() < kSettleSeconds * 1000 && total.elapsed() < qint64(24) * 3600 * 1000) {
            QThread::msleep(200);
            if (!opened.isEmpty())
                for (const qint64 pid : processesHolding(opened))
                    readers.insert(pid);
            for (auto it = readers.begin(); it != readers.end();)
                it = QFileInfo::exists(QStringLiteral("/proc/%1").arg(*it)) ? std::next(it) : readers.erase(it);
            if (!readers.isEmpty())
                free.restart();
        }
    }
    lock.unlock();
    removeFolder(folder);
    return status;
}

void CAutoUpdater::DiscardDownload()
{
    removeFolder(m_strDownloadFolder);
    m_strDownloadFolder.clear();
    m_strDownloadedInstallerPath.clear();
}

int CAutoUpdater::DownloadUpdate(IDownloadProgress* page)
{
    m_strLastError.clear();
    DiscardDownload();
    if (m_bDownloadCancelled.load())
        return kDownloadNotStarted;
    if (m_strExeName.isEmpty())
        m_strExeName = ExeName();
    if (!IsPlainFileName(m_strExeName) || !IsPlainFileName(m_strMinorFile)) {
        m_strLastError = QStringLiteral("There is no update to download.");
        return kDownloadNotStarted;
    }
    const QString url = packageUrl(m_strMinorFile);

    // The package's size: the one the version list names, else the one the server announces.
    // No body beyond it is accepted, and none beyond the package limit when nobody named one.
    if (m_nMinorListedSize > 0) {
        m_nRemoteSize = m_nMinorListedSize;
    } else {
        const https::Reply probe = https::head(url);
        m_nRemoteSize = probe.ok() && probe.contentLength > 0 ? probe.contentLength : 0;
    }
    if (m_nRemoteSize > m_nPackageLimit) {
        m_strLastError = QStringLiteral("The update is larger than %1 bytes.").arg(m_nPackageLimit);
        return kTransferFailed;
    }

    // A folder of our own (0700) below the user's cache: nobody else can read the package or put
    // another file in its place before it is checked and handed on.
    const QString cacheRoot = downloadRoot();
    std::optional<QTemporaryDir> folder;
    if (QDir().mkpath(cacheRoot))
        folder.emplace(cacheRoot + QStringLiteral("/update-XXXXXX"));
    if (!folder || !folder->isValid()
        || !QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner)) {
        m_strLastError = QStringLiteral("No private folder for the download could be created below %1: %2")
                             .arg(cacheRoot, folder ? folder->errorString() : QStringLiteral("mkdir failed"));
        return kTransferFailed;
    }
    folder->setAutoRemove(false);
    m_strDownloadFolder = folder->path();
    const QString target = m_strDownloadFolder + QLatin1Char('/') + m_strMinorFile;

    if (page)
        page->downloadStarted(m_nRemoteSize);
    QElapsedTimer timer;
    timer.start();
    qint64 lastSeconds = 1;
    const qint64 remote = m_nRemoteSize;
    https::Progress progress = [&](qint64 received, qint64) {
        if (m_bDownloadCancelled.load() || !page)
            return;
        // Rounded to the nearest second.
        const qint64 seconds = (timer.elapsed() + 500) / 1000;
        if (seconds != 0)
            lastSeconds = seconds;
        QString elapsed, rate;
        if (remote > 0) {
            elapsed = QStringLiteral("%1 sec (%2 of %3 copied)")
                          .arg(seconds)
                          .arg(FormatSize(received), FormatSize(remote));
            rate = FormatSize(received / lastSeconds) + QStringLiteral("/sec");
        } else {
            elapsed = QStringLiteral("%1 KB in %2 sec").arg(received / 1024).arg(seconds);
            rate = QStringLiteral("%1/sec").arg(received / 1024 / lastSeconds);
        }
        page->downloadProgress(received, elapsed, rate);
    };
    https::Options options = https::downloadOptions();
    // More bytes than announced is not the package that was announced.
    options.maxBodyBytes = remote > 0 ? remote : m_nPackageLimit;
    const https::Reply reply = https::download(url, target, progress, &m_bDownloadCancelled, options);

    if (m_bDownloadCancelled.load() || reply.error == https::Error::Stopped) {
        // Cancelled: the partial file is gone with its folder.
        DiscardDownload();
        return kDownloaded;
    }
    if (!reply.ok()) {
        m_strLastError = reply.reason;
        DiscardDownload();
        if (reply.error == https::Error::RefusedUrl)
            return kDownloadNotStarted;
        return kTransferFailed;
    }
    const qint64 received = QFileInfo(target).size();
    if (remote > 0 && received != remote) {
        m_strLastError = QStringLiteral("The download ended after %1 of %2 bytes.").arg(received).arg(remote);
        DiscardDownload();
        return kTransferFailed;
    }

    // The signature, then the check: until it passed the package is not used in any way.
    https::Options sigOptions;
    sigOptions.maxBodyBytes = kMaxSignatureReply;
    const https::Reply sig = https::get(url + QStringLiteral(".sig"), sigOptions);
    QString reason;
    if (!sig.ok()) {
        reason = QStringLiteral("The signature of the update could not be fetched: %1").arg(sig.reason);
    } else if (m_bDownloadCancelled.load()) {
        // Cancelled while the signature came: nothing is kept.
        DiscardDownload();
        return kDownloaded;
    } else if (update::verifyPackageSignature(target, sig.body, m_publicKey, &reason)) {
        QFile sigFile(signaturePath(target));
        if (!sigFile.open(QIODevice::WriteOnly) || sigFile.write(sig.body) != sig.body.size()
            || !sigFile.flush()) {
            m_strLastError = QStringLiteral("%1 could not be written: %2").arg(sigFile.fileName(), sigFile.errorString());
            DiscardDownload();
            return kTransferFailed;
        }
        m_strDownloadedInstallerPath = target;
        return kDownloaded;
    }
    m_strLastError = reason;
    DiscardDownload();
    return kSignatureFailed;
}

bool CAutoUpdater::LaunchInstaller(QString* reason)
{
    const QString package = m_strDownloadedInstallerPath;
    auto fail = [&](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (package.isEmpty())
        return fail(QStringLiteral("No verified update package was downloaded."));
    // Checked again right before it is handed on: the file must still be the one that verified.
    QFile sigFile(signaturePath(package));
    const QByteArray signature = sigFile.open(QIODevice::ReadOnly) ? sigFile.read(kMaxSignatureReply) : QByteArray();
    QString why;
    if (!update::verifyPackageSignature(package, signature, m_publicKey, &why)) {
        DiscardDownload();
        return fail(why);
    }
    QStringList argv = InstallerCommand();
    const QString program = argv.first();
    argv << package;
    if (!waiterProgram().isEmpty()) {
        // The waiter outlives this program, starts the installer and removes the folder after it.
        const QStringList waiterArgs = QStringList{QLatin1String(kHandOverOption), m_strDownloadFolder} + argv;
        if (!QProcess::startDetached(waiterProgram(), waiterArgs))
            return fail(QStringLiteral("The installer %1 could not be started.").arg(program));
        return true;
    }
    argv.removeFirst();
    if (!QProcess::startDetached(program, argv))
        return fail(QStringLiteral("The installer %1 could not be started.").arg(program));
    return true;
}
