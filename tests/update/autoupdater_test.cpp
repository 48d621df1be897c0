// The online update against a local HTTPS update server: which list gives which result, what a
// download leaves on the disk when it is whole, cut short, too long, cancelled or badly signed,
// and what reaches the installer command.
#include "update/update_fixture.h"
#include "app/ProductVersion.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {

namespace reg = platform::registry;
using testsupport::UpdateServerFixture;

// Runs CAutoUpdater against a local HTTPS server whose replies each test chooses. A test publishes
// a version list, often with a package and its signature, then calls CheckForUpdate() to pick a
// file, DownloadUpdate() to fetch and verify it and, in some tests, LaunchInstaller() to hand it
// on. That order is needed because each step works on what the one before left in the updater.
// Outcomes are read from result codes, the server's record of requests and the files left under
// the download root. Installed version, server address and installer command come from registry
// values, which the tests set.
class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx = std::make_unique<UpdateServerFixture>();
        ASSERT_TRUE(fx->ok()) << "the local update server or the test's keys could not be made";
        // Packages are signed with the fixture's own key, so without this a good package would
        // fail its signature check.
        updater.setPublicKeyForTesting(fx->publicKey());
    }

    // A package of n bytes that are not one repeated value.
    static QByteArray package(int n)
    {
        QByteArray data(n, '\0');
        // The i / 7 term shifts the sequence every seven bytes: i = 6 gives 786 & 0xff = 18, i = 7
        // gives 918 & 0xff = 150. Without it the data would repeat every 256 bytes, and a block
        // lost or written twice could go unseen. With it the period is 7 * 256 = 1792 bytes, which
        // no power-of-two block size is a multiple of.
        for (int i = 0; i < n; ++i)
            data[i] = char((i * 131 + i / 7) & 0xff);
        return data;
    }

    // Declared before the updater and so destroyed after it, which keeps the server up for as long
    // as the updater exists.
    std::unique_ptr<UpdateServerFixture> fx;
    CAutoUpdater updater;
};

// One version list and what CheckForUpdate() must make of it: 1 for a minor update, 2 for a major
// one, 3 for both and 9 for none. An empty version or file name means that the updater must report
// nothing of that kind.
struct CheckCase
{
    const char* name;
    const char* installed;
    const char* list;
    int result;
    const char* minorVersion;
    const char* minorFile;
    const char* majorFile;
};

TEST_F(UpdaterTest, CheckResultsFollowTheList)
{
    const CheckCase cases[] = {
        {"no update", "5.0.0.8", "5.0.0.8 same.deb\n4.9.0.0 old.deb\n", 9, "", "", ""},
        {"minor", "5.0.0.8", "5.0.0.9 a.deb\n", 1, "5.0.0.9", "a.deb", ""},
        {"major", "5.0.0.8", "6.0.0.1 b.deb\n", 2, "", "", "b.deb"},
        {"both", "5.0.0.8", "6.0.0.1 b.deb\n5.0.1.0 c.deb\n", 3, "5.0.1.0", "c.deb", "b.deb"},
        // Number by number: 10 is newer than 9, although "5.0.0.10" < "5.0.0.9" as text.
        {"numbers not text", "5.0.0.8", "5.0.0.10 ten.deb\n5.0.0.9 nine.deb\n", 1, "5.0.0.10", "ten.deb", ""},
        {"older is no update", "5.2.0.0", "5.1.5.0 d.deb\n", 9, "", "", ""},
        {"leading zeros, three numbers", "5.0.0.8", "5.0.9 g.deb\n005.0.0.9 f.deb\n", 1, "5.0.0.9", "f.deb", ""},
        {"CR LF and blanks", "5.0.0.8", "5.0.0.9 \t crlf.deb  \r\n", 1, "5.0.0.9", "crlf.deb", ""},
        {"names with a path are never taken", "5.0.0.8",
         "5.0.0.9 ../evil.deb\n5.0.0.9 sub/evil.deb\n5.0.0.9 ..\n5.0.0.9 a\\b.deb\n", 9, "", "", ""},
        {"no separator or two versions", "5.0.0.8", "5.0.0.9\n5.0.0.9.1 x.deb\n5.0.0.9x.deb\n", 9, "", "", ""},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServerFixture::setText(QStringLiteral("Version"), QLatin1String(c.installed));
        fx->publish(QLatin1String(c.list));
        // A new updater for each case, so no file name can linger from the case before. It gets no
        // public key, since reading the list does not need one.
        CAutoUpdater u;
        EXPECT_EQ(u.CheckForUpdate(), c.result) << u.lastError().toStdString();
        EXPECT_EQ(u.minorVersion(), QLatin1String(c.minorVersion));
        EXPECT_EQ(u.minorFileName(), QLatin1String(c.minorFile));
        EXPECT_EQ(u.majorFileName(), QLatin1String(c.majorFile));
    }
    // Every request went to the list, over HTTPS, and nothing else was asked for.
    for (const auto& r : fx->server->requests()) {
        EXPECT_EQ(r.scheme, QStringLiteral("https"));
        EXPECT_EQ(r.path, UpdateServerFixture::path(QStringLiteral("VantrellTest.txt")));
    }
    EXPECT_TRUE(fx->server->requestsFor(QStringLiteral("evil.deb")).empty());
}

TEST_F(UpdaterTest, ListsThatCannotBeUsed)
{
    // Over 4096 bytes: refused whole, not read in its cut form.
    QString longList = QStringLiteral("5.0.0.9 a.deb\n");
    while (longList.size() <= 4096)
        longList += QStringLiteral("# padding line of the version list\n");
    fx->publish(longList);
    EXPECT_EQ(updater.CheckForUpdate(), CAutoUpdater::kListNotFetched);
    EXPECT_TRUE(updater.minorFileName().isEmpty());

    // Exactly 4096 bytes is still a list.
    QString full = QStringLiteral("5.0.0.9 a.deb\n");
    // 14 bytes of entry and 4082 line ends make exactly 4096, the largest size accepted. The blank
    // lines count towards the size but are otherwise ignored.
    full += QString(4096 - full.size(), QLatin1Char('\n'));
    fx->publish(full);
    EXPECT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);

    // An error page.
    fx->server->setReplies(QJsonObject{{"*", QJsonObject{{"status", 404}, {"body", "5.0.0.9 a.deb\n"}}}});
    // The body of the 404 is a valid list, so the status alone must make it unusable.
    EXPECT_EQ(updater.CheckForUpdate(), CAutoUpdater::kListNotFetched);

    // An installed version that is not four numbers: no request at all.
    fx->server->clearRequests();
    UpdateServerFixture::setText(QStringLiteral("Version"), QStringLiteral("5.0"));
    EXPECT_EQ(updater.CheckForUpdate(), CAutoUpdater::kNoInstalledVersion);
    EXPECT_TRUE(fx->server->requests().empty());

    // Without a "Version" value the build's own version is the installed one.
    reg::deleteValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("Version"));
    EXPECT_TRUE(ParseUpdateVersion(CAutoUpdater::InstalledVersionText()).has_value());
    // ... the version About shows and runs record.
    EXPECT_EQ(CAutoUpdater::InstalledVersionText(), QLatin1String(kProductVersion));
    // The literal pins the version, so raising kProductVersion means changing this line as well.
    EXPECT_EQ(CAutoUpdater::InstalledVersionText(), QStringLiteral("5.0.0.8"));

    // Nobody listening: no connection.
    UpdateServerFixture::setText(QStringLiteral("Version"), QStringLiteral("5.0.0.8"));
    UpdateServerFixture::setText(QStringLiteral("Update Server"), QStringLiteral("https://127.0.0.1:1/"));
    // Failing to connect has a code of its own. An unusable reply, or an address refused
    // beforehand, gives kListNotFetched instead.
    EXPECT_EQ(updater.CheckForUpdate(), CAutoUpdater::kNoConnection);
    // A plain-HTTP server address is refused without a request.
    UpdateServerFixture::setText(QStringLiteral("Update Server"), fx->server->plainUrl(QStringLiteral("/")));
    EXPECT_EQ(updater.CheckForUpdate(), CAutoUpdater::kListNotFetched);
    for (const auto& r : fx->server->requests())
        EXPECT_NE(r.scheme, QStringLiteral("http"));
}

// Records what the updater reports: the texts pile up, while lastReceived holds just the latest
// count. The onProgress hook runs after the fields are updated but with the mutex still held, so a
// hook must not lock it again.
class RecordingProgress : public IDownloadProgress
{
public:
    void downloadStarted(qint64 size) override { remoteSize = size; }
    void downloadProgress(qint64 received, const QString& elapsed, const QString& rate) override
    {
        std::lock_guard lock(mutex);
        lastReceived = received;
        elapsedTexts << elapsed;
        rateTexts << rate;
        if (onProgress)
            onProgress();
    }
    std::mutex mutex;
    // Stays at -1 if downloadStarted() is never called, which tells that apart from a reported
    // size of 0.
    qint64 remoteSize = -1;
    qint64 lastReceived = 0;
    QStringList elapsedTexts, rateTexts;
    std::function<void()> onProgress;
};

TEST_F(UpdaterTest, GoodPackageLandsInAPrivateFolder)
{
    const QByteArray data = package(300000);
    fx->publishPackage(QStringLiteral("vantrell_5.0.0.9_amd64.deb"), data);
    ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
    RecordingProgress progress;
    ASSERT_EQ(updater.DownloadUpdate(&progress), CAutoUpdater::kDownloaded) << updater.lastError().toStdString();

    const QString path = updater.m_strDownloadedInstallerPath;
    ASSERT_FALSE(path.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == data);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("vantrell_5.0.0.9_amd64.deb"));
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_TRUE(folder.absoluteFilePath().startsWith(UpdateServerFixture::downloadRoot() + QLatin1Char('/')));
    // The mask covers the owner, user, group and other bits. Qt reports the rights of the current
    // user separately, and the test's user is the owner, so both sets appear. With no group or
    // other bit the folder has mode 0700.
    EXPECT_EQ(folder.permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                  | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    EXPECT_EQ(progress.remoteSize, data.size());
    EXPECT_EQ(progress.lastReceived, data.size());
    ASSERT_FALSE(progress.elapsedTexts.isEmpty());
    // 300000 / 1024 = 292.97, so the text counts a KB as 1024 bytes.
    EXPECT_TRUE(progress.elapsedTexts.last().endsWith(QStringLiteral(" of 292.97 KB copied)")))
        << progress.elapsedTexts.last().toStdString();
    EXPECT_TRUE(progress.elapsedTexts.last().contains(QStringLiteral(" sec (")));
    EXPECT_TRUE(progress.rateTexts.last().endsWith(QStringLiteral("/sec")));
    // Over HTTPS only: the size probe, the package and its signature.
    for (const auto& r : fx->server->requests())
        EXPECT_EQ(r.scheme, QStringLiteral("https"));
    // The same name is asked for twice, once by the size probe and once for the bytes.
    EXPECT_EQ(fx->server->requestsFor(QStringLiteral("vantrell_5.0.0.9_amd64.deb")).size(), 2u);
    EXPECT_EQ(fx->server->requestsFor(QStringLiteral("vantrell_5.0.0.9_amd64.deb.sig")).size(), 1u);
}

struct BrokenCase
{
    const char* name;
    QJsonObject packageReply;   // the package's GET reply besides its bytes
    QJsonObject headReply;      // what the size probe hears (empty: the same as the GET)
    int result;
};

TEST_F(UpdaterTest, ShortOrLongDownloadsFailAndLeaveNothing)
{
    const QByteArray data = package(100000);
    const QString file = QStringLiteral("short.deb");
    const BrokenCase cases[] = {
        // The connection closes before the announced length.
        {"cut short", QJsonObject{{"length", 150000}}, QJsonObject(), CAutoUpdater::kTransferFailed},
        // The probe announced more than the download brings.
        {"shorter than probed", QJsonObject(), QJsonObject{{"length", 120000}}, CAutoUpdater::kTransferFailed},
        // The download brings more than the probe announced.
        {"longer than probed", QJsonObject(), QJsonObject{{"length", 50000}}, CAutoUpdater::kTransferFailed},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        fx->publishPackage(file, data, QStringLiteral("signing"), c.packageReply);
        // publishPackage() lets the probe hear the same as the download. A probe with a different
        // length needs the list, package and signature published again, with an extra reply under
        // the "HEAD " key.
        if (!c.headReply.isEmpty()) {
            // A separate reply for HEAD: same bytes, another announced length.
            QJsonObject head = c.headReply;
            head.insert(QStringLiteral("base64"), QString::fromLatin1(data.toBase64()));
            fx->publish(QStringLiteral("5.0.0.9 %1\n").arg(file),
                        QJsonObject{{UpdateServerFixture::path(file), UpdateServerFixture::binary(data)},
                                    {QStringLiteral("HEAD ") + UpdateServerFixture::path(file), head},
                                    {UpdateServerFixture::path(file + QStringLiteral(".sig")),
                                     UpdateServerFixture::binary(fx->sign(data))}});
        }
        ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
        // In the first two cases all 100000 correctly signed bytes arrive, so the length alone
        // gives them away: 150000 announced by the download, 120000 by the probe. In the third,
        // the data runs past the 50000 probed.
        EXPECT_EQ(updater.DownloadUpdate(nullptr), c.result);
        EXPECT_TRUE(updater.m_strDownloadedInstallerPath.isEmpty());
        EXPECT_FALSE(updater.lastError().isEmpty());
        EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
    }
}

TEST_F(UpdaterTest, CancelRemovesThePartialFile)
{
    // In chunks of 16384 bytes this package takes 25, with a delay set between them, so a cancel
    // after the third comes long before the end.
    const QByteArray data = package(400000);
    fx->publishPackage(QStringLiteral("slow.deb"), data, QStringLiteral("signing"),
                       QJsonObject{{"chunk", 16384}, {"chunk_delay", 0.05}});
    ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
    RecordingProgress progress;
    QStringList seenWhileRunning;
    progress.onProgress = [&] {
        // Acts once, at 3 * 16384 = 49152 bytes or more. After the flag is set, later calls leave
        // the folder listing as it was taken.
        if (progress.lastReceived >= 16384 * 3 && !updater.m_bDownloadCancelled.load()) {
            // The partial file is on the disk at this point ...
            seenWhileRunning = QDir(UpdateServerFixture::downloadRoot())
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            updater.m_bDownloadCancelled = 1;
        }
    };
    // A cancel returns kDownloaded just as a finished download does. Callers have to look at
    // m_strDownloadedInstallerPath, which is empty after a cancel, to tell the two apart.
    EXPECT_EQ(updater.DownloadUpdate(&progress), CAutoUpdater::kDownloaded);
    EXPECT_EQ(seenWhileRunning.size(), 1);
    EXPECT_LT(progress.lastReceived, data.size());
    // ... and gone, with its folder, after the cancel.
    EXPECT_TRUE(updater.m_strDownloadedInstallerPath.isEmpty());
    EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
    EXPECT_TRUE(QDir(UpdateServerFixture::downloadRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(UpdaterTest, BadlySignedPackageIsDeletedAndNeverHandedOn)
{
    const QString recorder = fx->keys.path() + QStringLiteral("/installer-args.txt");
    const QByteArray data = package(50000);
    // All cases offer the same bytes under the same name and differ only in the signature, so any
    // difference from a good package lies there.
    struct SigCase
    {
        const char* name;
        std::function<void()> publish;
    } cases[] = {
        {"signed by a stranger", [&] { fx->publishPackage(QStringLiteral("p.deb"), data, QStringLiteral("other")); }},
        {"no signature", [&] {
             fx->publish(QStringLiteral("5.0.0.9 p.deb\n"),
                         QJsonObject{{UpdateServerFixture::path(QStringLiteral("p.deb")), UpdateServerFixture::binary(data)}});
         }},
        {"signature of other bytes", [&] {
             fx->publish(QStringLiteral("5.0.0.9 p.deb\n"),
                         QJsonObject{{UpdateServerFixture::path(QStringLiteral("p.deb")), UpdateServerFixture::binary(data)},
                                     {UpdateServerFixture::path(QStringLiteral("p.deb.sig")),
                                      UpdateServerFixture::binary(fx->sign(data + "x"))}});
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.publish();
        // The check still offers the package, because its signature is not looked at until the
        // download step.
        ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
        EXPECT_EQ(updater.DownloadUpdate(nullptr), CAutoUpdater::kSignatureFailed);
        EXPECT_FALSE(updater.lastError().isEmpty());
        EXPECT_TRUE(updater.m_strDownloadedInstallerPath.isEmpty());
        EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
        QString reason;
        // With no downloaded path to hand on, the launch must refuse and give a reason.
        EXPECT_FALSE(updater.LaunchInstaller(&reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(recorder));
}

TEST_F(UpdaterTest, VerifiedPackageGoesToTheInstallerCommand)
{
    const QString record = fx->keys.path() + QStringLiteral("/installer-args.txt");
    const QString installer = UpdateServerFixture::writeRecordingInstaller(fx->keys.path(), record);
    // The first string is the program and the others are its arguments, with the package path
    // added at the end. "two words" has to arrive as one argument, so the command must not be
    // joined and split again on blanks.
    reg::setValue(reg::Root::CurrentUser, kProductKey,
                  reg::Value::fromMultiString(QStringLiteral("Installer Command"),
                                              {installer, QStringLiteral("--install"), QStringLiteral("two words")}));
    const QByteArray data = package(80000);
    fx->publishPackage(QStringLiteral("good.deb"), data);
    ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
    ASSERT_EQ(updater.DownloadUpdate(nullptr), CAutoUpdater::kDownloaded) << updater.lastError().toStdString();
    QString reason;
    ASSERT_TRUE(updater.LaunchInstaller(&reason)) << reason.toStdString();
    // The installer runs detached and LaunchInstaller() does not wait for it, so the record is
    // waited for here.
    EXPECT_EQ(UpdateServerFixture::waitForRecord(record),
              (QStringList{QStringLiteral("--install"), QStringLiteral("two words"), updater.m_strDownloadedInstallerPath}));
}

// Bytes of a file, or "(none)".
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file from being taken for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// True once path is gone, waiting up to limitMs.
bool goneWithin(const QString& path, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (QFileInfo::exists(path) && t.elapsed() < limitMs)
        QThread::msleep(100);
    // Looks once more after the loop, so a path that vanishes during the last sleep still counts
    // as gone.
    return !QFileInfo::exists(path);
}

// The program waits for the installer, detached from the program that downloaded the package:
// an installer that reads the package while it runs, and one that hands it to another program
// that holds it open and reads it again after the command has returned (as xdg-open hands a
// package to the desktop's installer), both get the whole package; its folder goes afterwards,
// and nothing of the download is left.
TEST_F(UpdaterTest, PackageFolderGoesOnceTheInstallerIsDoneWithIt)
{
    const QString copy = fx->keys.path() + QStringLiteral("/read-by-installer.deb");
    // The second script returns at once while its background part keeps the package open on
    // descriptor 3, sleeps two seconds and then reads it again by path. It writes to a .part name
    // and renames that, so the copy appears only when complete. Every %1 is replaced by the path
    // of the copy.
    const struct
    {
        const char* name;
        const char* script;   // $1 is the package
    } installers[] = {
        {"reads it while it runs", "cat \"$1\" > '%1'\n"},
        {"hands it on and returns",
         "( exec 3<\"$1\"; sleep 2; cat \"$1\" > '%1.part'; mv '%1.part' '%1' ) </dev/null >/dev/null 2>&1 &\n"},
    };
    CAutoUpdater::setWaiterProgram(QStringLiteral(VANTRELL_EXE));
    // A scope guard, because a failing ASSERT returns from the middle of the test and the waiter
    // program is a static setting that later tests would inherit.
    const auto restore = qScopeGuard([] { CAutoUpdater::setWaiterProgram(QString()); });
    for (const auto& i : installers) {
        SCOPED_TRACE(i.name);
        // Both rounds use the same package bytes, so a copy left from the first would let the
        // second pass without its installer having read anything.
        QFile::remove(copy);
        const QString script = fx->keys.path() + QStringLiteral("/installer.sh");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + QString::fromLatin1(i.script).arg(copy).toUtf8());
        // Closed before the launch so that the buffered text is in the file when the shell reads
        // it.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        reg::setValue(reg::Root::CurrentUser, kProductKey,
                      reg::Value::fromMultiString(QStringLiteral("Installer Command"), {script}));
        const QByteArray data = package(70000);
        fx->publishPackage(QStringLiteral("good.deb"), data);
        ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
        ASSERT_EQ(updater.DownloadUpdate(nullptr), CAutoUpdater::kDownloaded) << updater.lastError().toStdString();
        const QString folder = QFileInfo(updater.m_strDownloadedInstallerPath).absolutePath();
        QString reason;
        ASSERT_TRUE(updater.LaunchInstaller(&reason)) << reason.toStdString();
        // Start-up meanwhile leaves the folder of a waiting installer alone.
        QElapsedTimer waited;
        waited.start();
        // Waits for waiter.lock, so that RemoveStaleDownloads() below meets a folder in use and
        // not one whose waiter has yet to start. If a quick installer has already finished and its
        // folder is gone, the second condition ends the loop; 20 seconds bounds it otherwise.
        while (!QFileInfo::exists(folder + QStringLiteral("/waiter.lock")) && QFileInfo::exists(folder)
               && waited.elapsed() < 20000)
            QThread::msleep(20);
        CAutoUpdater::RemoveStaleDownloads();
        EXPECT_TRUE(goneWithin(folder, 60000));
        // Compared after the folder has gone: had it been removed too early, by the waiter or by
        // the start-up clean-up, the copy would be missing or short.
        EXPECT_TRUE(contentOf(copy) == data);
        EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
    }
}

TEST_F(UpdaterTest, PackageChangedAfterTheCheckIsNotHandedOn)
{
    const QString record = fx->keys.path() + QStringLiteral("/installer-args.txt");
    reg::setValue(reg::Root::CurrentUser, kProductKey,
                  reg::Value::fromMultiString(QStringLiteral("Installer Command"),
                                              {UpdateServerFixture::writeRecordingInstaller(fx->keys.path(), record)}));
    fx->publishPackage(QStringLiteral("good.deb"), package(20000));
    ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
    ASSERT_EQ(updater.DownloadUpdate(nullptr), CAutoUpdater::kDownloaded);
    QFile f(updater.m_strDownloadedInstallerPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Overwrites eight bytes in place, so the file keeps its 20000 bytes and only a check of its
    // contents can notice.
    f.seek(100);
    f.write("tampered");
    f.close();
    QString reason;
    // LaunchInstaller() has to verify the file again, since the good result of DownloadUpdate()
    // says nothing about what happened to it later. A package refused here is deleted as well.
    EXPECT_FALSE(updater.LaunchInstaller(&reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
    // An installer started by mistake would run detached, so it gets a moment to write its record
    // before the absence of one is checked.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(record));
}

// A server that never ends its reply and names no size: the download stops at the limit and
// leaves nothing. The limit of the program is 2 GiB; the test uses a smaller one.
TEST_F(UpdaterTest, EndlessBodyWithoutASizeStopsAtTheLimitAndLeavesNothing)
{
    EXPECT_EQ(CAutoUpdater::kMaxPackageBytes, qint64(2) * 1024 * 1024 * 1024);
    // 4,194,304 bytes, which is 64 times the package served, so the limit is reached only because
    // the reply keeps going.
    const qint64 limit = 4 * 1024 * 1024;
    updater.setPackageLimitForTesting(limit);
    fx->publishPackage(QStringLiteral("endless.deb"), package(65536), QStringLiteral("signing"),
                       QJsonObject{{"endless", true}});
    ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
    RecordingProgress progress;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(updater.DownloadUpdate(&progress), CAutoUpdater::kTransferFailed);
    EXPECT_LT(timer.elapsed(), 60000);
    // Leaves room for one more block of 64 KiB, reported before the download stops: at most
    // 4,259,840 bytes.
    EXPECT_LE(progress.lastReceived, limit + 65536);
    EXPECT_FALSE(updater.lastError().isEmpty());
    EXPECT_TRUE(updater.m_strDownloadedInstallerPath.isEmpty());
    EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
    EXPECT_TRUE(QDir(UpdateServerFixture::downloadRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The size the version list names is the size: a server that sends more, or announces more, is
// not believed; a package of exactly that size is taken.
TEST_F(UpdaterTest, SizeNamedByTheVersionListBoundsTheDownload)
{
    const QByteArray data = package(100000);
    const QString file = QStringLiteral("sized.deb");
    // Publishes a list line with a tab and a size after the file name. The probe announces 900000
    // bytes in every case, which matches none of the listed sizes, so the case that succeeds shows
    // that the listed size counts and not the probed one.
    auto publish = [&](qint64 listed, const QJsonObject& packageReply) {
        QJsonObject reply = packageReply;
        reply.insert(QStringLiteral("base64"), QString::fromLatin1(data.toBase64()));
        fx->publish(QStringLiteral("5.0.0.9 %1\t%2\n").arg(file).arg(listed),
                    QJsonObject{{UpdateServerFixture::path(file), reply},
                                {QStringLiteral("HEAD ") + UpdateServerFixture::path(file),
                                 QJsonObject{{"base64", QString::fromLatin1(data.toBase64())}, {"length", 900000}}},
                                {UpdateServerFixture::path(file + QStringLiteral(".sig")),
                                 UpdateServerFixture::binary(fx->sign(data))}});
    };
    struct Case { const char* name; qint64 listed; QJsonObject reply; int result; };
    // The server holds 100000 bytes. Listed as 60000 they are too many, listed as 120000 they fall
    // 20000 short, and listed as 100000 they fit. The endless reply goes on past a listed size
    // that is itself right.
    const Case cases[] = {
        {"endless reply", 100000, QJsonObject{{"endless", true}}, CAutoUpdater::kTransferFailed},
        {"more than listed", 60000, QJsonObject(), CAutoUpdater::kTransferFailed},
        {"less than listed", 120000, QJsonObject(), CAutoUpdater::kTransferFailed},
        {"as listed", 100000, QJsonObject(), CAutoUpdater::kDownloaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.listed, c.reply);
        ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
        EXPECT_EQ(updater.DownloadUpdate(nullptr), c.result) << updater.lastError().toStdString();
        if (c.result == CAutoUpdater::kDownloaded) {
            QFile f(updater.m_strDownloadedInstallerPath);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), data);
        } else {
            EXPECT_TRUE(updater.m_strDownloadedInstallerPath.isEmpty());
            EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
        }
    }
}

TEST(UpdateVersionList, ALineMayNameThePackageSizeAfterATab)
{
    struct Case { const char* line; bool ok; const char* file; qint64 size; };
    // A size of 0 in the result means that the line named none, which is why a written 0 is
    // refused along with negative numbers and words. In the third line a tab separates version and
    // name, the blank inside "a b.deb" is kept, and the blanks around the name and the 7 are
    // dropped.
    const Case cases[] = {
        {"5.0.0.9 a.deb", true, "a.deb", 0},
        {"5.0.0.9 a.deb\t12345", true, "a.deb", 12345},
        {"5.0.0.9\ta b.deb \t 7 ", true, "a b.deb", 7},
        {"5.0.0.9 a.deb\t", true, "a.deb", 0},   // a blank around the name
        {"5.0.0.9 a.deb\tlots", false, "", 0},
        {"5.0.0.9 a.deb\t-5", false, "", 0},
        {"5.0.0.9 a.deb\t0", false, "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<VersionListEntry> e = ParseVersionListLine(QString::fromUtf8(c.line));
        EXPECT_EQ(e.has_value(), c.ok) << c.line;
        // A line accepted against expectation has already failed above, and its fields have no
        // expected values to compare. The test of e also guards the dereference.
        if (e && c.ok) {
            EXPECT_EQ(e->fileName, QString::fromUtf8(c.file)) << c.line;
            EXPECT_EQ(e->size, c.size) << c.line;
        }
    }
}

// A package handed to its installer stays until the next start, which removes it with every
// other folder an earlier download left; nothing else below the cache folder is touched.
TEST_F(UpdaterTest, StartUpRemovesTheFoldersOfEarlierDownloads)
{
    const QByteArray data = package(30000);
    fx->publishPackage(QStringLiteral("old.deb"), data);
    ASSERT_EQ(updater.CheckForUpdate(), CAutoUpdater::kMinorUpdate);
    ASSERT_EQ(updater.DownloadUpdate(nullptr), CAutoUpdater::kDownloaded) << updater.lastError().toStdString();
    const QString handedOn = updater.m_strDownloadedInstallerPath;
    ASSERT_TRUE(QFileInfo::exists(handedOn));
    const QString root = UpdateServerFixture::downloadRoot();
    // Not made by this updater and holding a subfolder, so the clean-up must go by the folder's
    // name and remove it with its contents.
    QDir().mkpath(root + QStringLiteral("/update-left1/sub"));
    QDir().mkpath(root + QStringLiteral("/not-ours"));
    // A link that bears the name of a download folder but points to a foreign one. Following it
    // would empty not-ours, so the clean-up must leave both alone.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/not-ours"), root + QStringLiteral("/update-link")));

    // No installer was launched here, so no waiter holds the package folder and it may go; with a
    // waiting installer the same call has to leave it.
    CAutoUpdater::RemoveStaleDownloads();
    EXPECT_FALSE(QFileInfo::exists(handedOn));
    // QDir::System also lists links whose target is missing, so the link would show even if
    // not-ours had been removed. The default order is by name, which fixes the order expected
    // here.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{QStringLiteral("not-ours"), QStringLiteral("update-link")}));
}

TEST(UpdateVersionList, DefaultInstallerIsXdgOpen)
{
    testsupport::ScratchHome home;
    // Clears any installer command an earlier test set, since the default applies only when none
    // is configured. The reset at the end keeps this test's state from the next one.
    reg::resetForTests();
    EXPECT_EQ(CAutoUpdater::InstallerCommand(), QStringList{QStringLiteral("xdg-open")});
    reg::resetForTests();
}

} // namespace
