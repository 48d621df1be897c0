// A real erasure run with a cloud account: the worker erases files, its recorder writes the rows
// into a scratch database on the test server and sends the documents to a local HTTPS server
// (trusted through its own test authority only). When the cloud does not take the run, the run
// is kept under a local ID with SendData 0, and a later upload re-keys it to the cloud's ID.

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "platform/Registry.h"
#include "records/CloudService.h"
#include "records/CloudUpload.h"
#include "records/DatabaseRunRecorder.h"
#include "ui/AppRunRecorder.h"
#include "support/ControlledRun.h"
#include "records/DigitalSignature.h"
#include "cloud_test_server.h"
#include "database_fixture.h"
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"
#include "ui/SubsystemStartup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

// Q_INIT_RESOURCE declares a function of the global namespace, so it has to be used outside any
// namespace; this wrapper therefore stands before the anonymous one.
static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;
using cloudtest::HttpsServer;

QByteArray secret(char c, int size)
{
    QByteArray b(size, c);
    // Puts a readable mark at the start of every 64-byte block. The length is kept only if the
    // last block has room for all eight characters: with 9000 bytes the last mark starts at 8960
    // and ends at 8968.
    for (int i = 0; i < size; i += 64)
        b.replace(i, 8, "SECRET!!");
    return b;
}

QJsonObject documentOf(const cloudtest::Request& r)
{
    // A body that is not JSON gives an empty object, and lookups in it give 0 or empty text, so
    // the checks on its members fail instead of crashing.
    return QJsonDocument::fromJson(r.body).object();
}

// Joins the scratch database, a local HTTPS server and the settings of the application object. A
// test first sets the server's replies, then runs the worker through runOnce() or a controller,
// and afterwards compares three things: the requests the server received, the rows in the database
// and the note the worker kept about the cloud.
class CloudRunTest : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        dbtest::StoreTest::SetUp();
        // A skip or fatal failure in the base class only leaves the base SetUp(), so it has to be
        // asked for here before anything is built on the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        reg::resetForTests();
        server = std::make_unique<HttpsServer>();
        ASSERT_TRUE(server->ok()) << "the local HTTPS server did not start";
        root = home.path() + QStringLiteral("/data");
        QDir().mkpath(root);
        // One object shared by the whole process: what is set here outlives the test, which is why
        // each SetUp() writes all the values again and TearDown() clears the session and the URL.
        CVantrellFileEraserApp& app = theApp();
        app.m_ignoreList.clear();
        app.m_nLanguage = 0;
        app.m_strCloudApiUrl = server->baseUrl();
        app.m_strCloudUserId = QStringLiteral("anna@example.com");
        app.m_strCloudPassword = QStringLiteral("pa55word");
        app.m_bCloudSession = false;

        settings.nMode = EraseMode::FilesFolders;
        settings.nProcessMode = 1;
        settings.nLanguage = 0;
        // Becomes part of the local ID when the cloud gives none: 41 leads to "Local41".
        settings.nCloudDummyId = 41;
        settings.strCloudUserId = app.m_strCloudUserId;
        settings.userData.strUserId = app.m_strCloudUserId;
        settings.userData.strComputerName = QStringLiteral("host-1");
        settings.userData.strErasurePerson = QStringLiteral("Anna M\u00fcller");
        // Sent to the cloud as 18, which the signed-in test checks.
        settings.nAlgorithm = 17;

        // Messages are collected and answered with OK at once, so no dialog holds up a test. The
        // lambda keeps a pointer to this fixture and must be removed before the fixture goes, as
        // TearDown() does.
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return int(IDOK);
        });
        // The store belongs to the base fixture, so the deleter does nothing; the pointer only
        // lends it to recorders, which must not be used after the fixture has ended.
        storePtr = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
    }

    // gtest calls this even after a skipped or failed SetUp(), so nothing here relies on the
    // server or on other members that may not be set yet.
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        theApp().m_bCloudSession = false;
        theApp().m_strCloudApiUrl.clear();
        reg::resetForTests();
        dbtest::StoreTest::TearDown();
    }

    // Two files of the files-and-folders page, erased for real by the worker.
    QList<ErasureWorker::Job> twoFiles()
    {
        QList<ErasureWorker::Job> jobs;
        // One plain name and one with non-ASCII letters, so that both go through erasing, database
        // and upload.
        for (const char* name : {"a.txt", "Gr\u00f6\u00dfe.bin"}) {
            const QString path = root + QLatin1Char('/') + QString::fromUtf8(name);
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(secret('x', 9000));
            f.close();
            ErasureWorker::Job j;
            j.nKind = EraseKindFile;
            j.strPath = path;
            j.nSize = 9000;
            jobs.append(j);
            // Remembered so that runOnce() can check that the files are gone.
            files.append(path);
        }
        return jobs;
    }

    // Runs the worker over two new files and gives back the ID under which the run was recorded:
    // the cloud's one or a local one.
    QString runOnce(bool signedIn, DatabaseRunRecorder& recorder)
    {
        settings.bCloudSession = signedIn;
        // On this thread with a flag of its own: a test that tells the recorder when the run is
        // prepared and when it has ended does so itself, as a run's controller would.
        std::atomic<int> stop{0};
        ErasureWorker worker(twoFiles(), settings, recorder, stop);
        // Called directly and not as a thread, so when it returns the rows are written and the
        // requests answered, and the tests need not wait.
        worker.EraseThreadProc();
        for (const QString& f : files)
            EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
        EXPECT_EQ(worker.erasedCount(), 2);
        // Copied now because the worker ends with this function.
        cloudNote = worker.cloudNote();
        return worker.processId();
    }

    // The password is handed over scrambled, in the form in which the documents are expected to
    // carry it.
    DatabaseRunRecorder::CloudAccount account() const
    {
        return {server->baseUrl(), theApp().m_strCloudUserId,
                theApp().ScrambleText(theApp().m_strCloudPassword)};
    }

    QString sendData(const QString& id)
    {
        return raw->value(QStringLiteral("SELECT `SendData` FROM `ProcessInfo` WHERE `ProcessID` = ")
                          + raw->literal(id)).value_or(QStringLiteral("<none>"));
    }
    // Counts by run ID, so after an upload the rows can be seen to have moved: none under the old
    // ID, all under the new one.
    int fileRows(const QString& id)
    {
        return raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData` WHERE `ProcessID` = ")
                          + raw->literal(id));
    }

    testsupport::ScratchHome home;
    std::unique_ptr<HttpsServer> server;
    QString root;
    QStringList files;
    ErasureWorker::Settings settings;
    std::vector<MessageRequest> messages;
    std::shared_ptr<ErasureDatabase> storePtr;
    QString cloudNote;   // what the last run said about the cloud
};

TEST_F(CloudRunTest, SignedInRunSendsItsDocumentsAndIsKeyedByTheCloudId)
{
    // The text after the bar, without its first letter, becomes the run's ID: A4711 gives 4711.
    // The "*" entry answers the calls that have no entry of their own.
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A4711"}, {"*", "Success"}});
    DatabaseRunRecorder recorder(storePtr, account());
    const QString id = runOnce(true, recorder);
    EXPECT_EQ(id, QStringLiteral("4711"));
    EXPECT_EQ(cloudNote, QString()) << "a run the cloud took says nothing of it";

    const auto initial = server->requestsFor(QStringLiteral("VantrellFileInitialData"));
    ASSERT_EQ(initial.size(), 1u);
    const QJsonObject init = documentOf(initial[0]);
    // Still 0, since the ID only comes with the reply to this document.
    EXPECT_EQ(init[QStringLiteral("ProcessInfo")].toArray()[0].toObject()[QStringLiteral("ProcessId")].toInt(), 0);
    const QJsonObject user = init[QStringLiteral("VantrellUserData")].toArray()[0].toObject();
    EXPECT_EQ(user[QStringLiteral("WipingAlgorithm")].toInt(), 18);
    EXPECT_EQ(user[QStringLiteral("ErasurePerson")].toString(), QStringLiteral("Anna M\u00fcller"));
    EXPECT_TRUE(initial[0].body.contains("Anna M\xc3\xbcller"));   // UTF-8 on the wire
    const QJsonObject info = init[QStringLiteral("UserInfoData")].toArray()[0].toObject();
    EXPECT_EQ(info[QStringLiteral("Password")].toString(), theApp().ScrambleText(QStringLiteral("pa55word")));
    // The plain password must not appear anywhere in the body, not just be absent from its own
    // member.
    EXPECT_FALSE(initial[0].body.contains("pa55word"));

    const auto live = server->requestsFor(QStringLiteral("VantrellFileLiveData"));
    // Both files travel in one document, not in one request each.
    ASSERT_EQ(live.size(), 1u);
    const QJsonArray entries = documentOf(live[0])[QStringLiteral("EraseFileData")].toArray();
    ASSERT_EQ(entries.size(), 2);
    for (const auto& e : entries) {
        EXPECT_EQ(e.toObject()[QStringLiteral("ProcessID")].toInt(), 4711);
        EXPECT_EQ(e.toObject()[QStringLiteral("Status")].toString(), QStringLiteral("0"));
        EXPECT_EQ(e.toObject()[QStringLiteral("FileSize")].toInt(), 8);   // 9000 bytes in KiB
    }
    const auto update = server->requestsFor(QStringLiteral("UpdateVantrellUserData"));
    ASSERT_EQ(update.size(), 1u);
    const QJsonObject signedUser = documentOf(update[0])[QStringLiteral("VantrellUserData")].toArray()[0].toObject();
    // Cloud, recorder and, further below, the database must all hold the same signature, or a
    // report could not be matched with its upload.
    EXPECT_EQ(signedUser[QStringLiteral("DigitalSignature")].toString(), recorder.lastSignature().strHex);
    EXPECT_EQ(recorder.lastSignature().strHex.size(), 32);
    const auto final = server->requestsFor(QStringLiteral("VantrellFinalData"));
    ASSERT_EQ(final.size(), 1u);
    const QJsonObject process = documentOf(final[0])[QStringLiteral("ProcessInfo")].toArray()[0].toObject();
    EXPECT_EQ(process[QStringLiteral("ProcessId")].toInt(), 4711);
    EXPECT_EQ(process[QStringLiteral("SuccesfullyErased")].toInt(), 2);
    EXPECT_EQ(process[QStringLiteral("Status")].toString(), QStringLiteral("0"));

    // The rows carry the cloud's ID, and the run counts as sent.
    EXPECT_EQ(sendData(QStringLiteral("4711")), QStringLiteral("1"));
    EXPECT_EQ(fileRows(QStringLiteral("4711")), 2);
    EXPECT_EQ(raw->value(QStringLiteral("SELECT `DigitalSignature` FROM `VantrellUserData` WHERE `ProcessID` = '4711'")),
              recorder.lastSignature().strHex);
    EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `UserInfoData` WHERE `Password` = 'pa55word'")), 0);
    EXPECT_EQ(raw->value(QStringLiteral("SELECT `TotalFiles` FROM `ProcessInfo` WHERE `ProcessID` = '4711'"))
                  .value_or(QString()).trimmed(),
              QStringLiteral("2"));
}

TEST_F(CloudRunTest, FreeSpaceRunSendsItsDetailDocumentUnderItsOwnName)
{
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A55"}, {"*", "Success"}});
    DatabaseRunRecorder recorder(storePtr, account());
    settings.nMode = EraseMode::FreeSpace;
    settings.bCloudSession = true;
    ErasureWorker::Job job;
    job.nKind = EraseKindFreeSpace;
    // The drive root is cut down to the bare letter for the cloud: "E:\" arrives as "E".
    job.strPath = QStringLiteral("E:\\");   // free-space jobs name the volume by its drive root
    job.nSize = 4096;
    // The build's device operations fail the job: a failed item must still be recorded and sent.
    testsupport::ControlledRun run;
    run.start({job}, settings, recorder);
    ErasureWorker& worker = run.worker();
    EXPECT_EQ(worker.processId(), QStringLiteral("55"));
    // A free-space run must not use the document for files; its details go out as
    // VantrellDeletedData.
    EXPECT_TRUE(server->requestsFor(QStringLiteral("VantrellFileLiveData")).empty());
    const auto live = server->requestsFor(QStringLiteral("VantrellDeletedData"));
    ASSERT_EQ(live.size(), 1u);
    const QJsonArray entries = documentOf(live[0])[QStringLiteral("EraseDeletedData")].toArray();
    ASSERT_EQ(entries.size(), 1);
    // "2" stands for a failed item. The run still ends with SendData 1 below, because that tells
    // whether the cloud took the documents and not whether the erasure worked.
    EXPECT_EQ(entries[0].toObject()[QStringLiteral("Status")].toString(), QStringLiteral("2"));
    // Bytes, unlike the KiB of file entries: 4096 stays 4096.
    EXPECT_EQ(entries[0].toObject()[QStringLiteral("TotalUnusedSpace")].toInt(), 4096);
    EXPECT_EQ(entries[0].toObject()[QStringLiteral("ProcessID")].toInt(), 55);
    EXPECT_EQ(entries[0].toObject()[QStringLiteral("DriveLetter")].toString(), QStringLiteral("E"));
    EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellDeletedData` WHERE `ProcessID` = '55'")), 1);
    EXPECT_EQ(sendData(QStringLiteral("55")), QStringLiteral("1"));
}

TEST_F(CloudRunTest, LiveDocumentRefusedLeavesSendDataZero)
{
    // The initial document is accepted and the details are refused, so the entry for the live
    // document has to win over "*".
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A77"},
                                   {"VantrellFileLiveData", "Failed"}, {"*", "Success"}});
    DatabaseRunRecorder recorder(storePtr, account());
    // The ID given by the cloud is kept although the run was not fully taken; SendData 0 is what
    // marks it as still to be sent.
    EXPECT_EQ(runOnce(true, recorder), QStringLiteral("77"));
    EXPECT_EQ(sendData(QStringLiteral("77")), QStringLiteral("0"));
    EXPECT_EQ(fileRows(QStringLiteral("77")), 2);
    // The refusal is worded as a reply that was not understood, and that reason fills the
    // placeholder of the general text.
    EXPECT_EQ(cloudNote, LoadStringCurrent(ids::kCloudNotSent).arg(LoadStringCurrent(ids::kCloudReplyNotUnderstood)));
}

TEST_F(CloudRunTest, ProgramRecorderTakesTheStoreAndAccountOfTheApplication)
{
    // IDs need not be numbers: letters, digits, a hyphen and an underscore are accepted and key
    // the rows as they are.
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|Xrun-7_b"}, {"*", "Success"}});
    appServices().db = storePtr;
    DatabaseRunRecorder recorder(AppRecorderLinks(theApp()));   // as the program makes it
    // The recorder must take over the store and the account at this point. Right afterwards the
    // shared store pointer is emptied and the user changed, and the run still has to write its
    // rows and send the earlier user.
    recorder.prepareRun();                    // as the run's controller calls it
    // The run keeps the settings it started with, whatever the windows change meanwhile.
    appServices().db.reset();
    const QString savedUser = theApp().m_strCloudUserId;
    theApp().m_strCloudUserId = QStringLiteral("changed@example.com");
    // Emptied first, so that a signature from an earlier run cannot be taken for one that arrived
    // too soon.
    theApp().CurrentDigitalSignature.clear();
    const QString id = runOnce(true, recorder);
    theApp().m_strCloudUserId = savedUser;
    EXPECT_TRUE(theApp().CurrentDigitalSignature.isEmpty())
        << "the signature reached the application object while the run was still going";
    // Only this call hands the signature to the application object; until then lastSignature() of
    // the recorder alone has it.
    recorder.runEnded();
    EXPECT_EQ(id, QStringLiteral("run-7_b"));
    EXPECT_EQ(sendData(id), QStringLiteral("1"));
    EXPECT_EQ(fileRows(id), 2);
    EXPECT_EQ(theApp().CurrentDigitalSignature, recorder.lastSignature().strHex);
    EXPECT_EQ(theApp().CurrentDigitalSignatureBase64, recorder.lastSignature().strBase64);
    const auto init = server->requestsFor(QStringLiteral("VantrellFileInitialData"));
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(documentOf(init[0])[QStringLiteral("UserInfoData")].toArray()[0].toObject()[QStringLiteral("UserId")]
                  .toString(),
              QStringLiteral("anna@example.com"));
    // The base64 text decodes to the signed status text of this run.
    const QByteArray text = QByteArray::fromBase64(theApp().CurrentDigitalSignatureBase64.toLatin1());
    EXPECT_TRUE(text.startsWith("ProcessStatusCompletedProcessModeStandardReportIDrun-7_bSoftwareVersion5.0.0.8"
                                "Erase File Folder2Successful2Failed0ComputerNamehost-1"))
        << text.toStdString();
    // The hex signature is the MD5 of exactly the text carried in base64, so the two forms can be
    // checked against each other.
    EXPECT_EQ(DigitalSignature::Md5HexOfText(QString::fromUtf8(text)), recorder.lastSignature().strHex);
}

// The ways in which a run can fail to get an ID from the cloud: accepted but without one, no
// connection, not signed in, and an ID with characters that must not key rows.
enum class CloudFault { SuccessWithoutId, Unreachable, LoginRefused, UnsafeId };

// CloudRunTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class CloudFaultTest : public CloudRunTest, public ::testing::WithParamInterface<CloudFault>
{
};

// Whatever the fault, the run must end the same way: a local ID, complete rows, SendData 0 and a
// note with the reason. The second half then uploads that stored run and expects it to move to the
// cloud's ID.
TEST_P(CloudFaultTest, RunKeepsALocalIdCompleteRowsAndUploadsLater)
{
    bool signedIn = true;
    // A copy, so the unreachable case can change the address for the recorder alone, while the
    // later upload still finds the real server.
    DatabaseRunRecorder::CloudAccount acc = account();
    switch (GetParam()) {
    case CloudFault::SuccessWithoutId:
        server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success"}});
        break;
    case CloudFault::UnsafeId:
        server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A../../etc"}});
        break;
    case CloudFault::Unreachable:
        // A closed port on this machine: the listening server is somewhere else.
        acc.strApiUrl = QStringLiteral("https://127.0.0.1:1/api/VantrellFileIn/");
        break;
    case CloudFault::LoginRefused: {
        server->setReplies(QJsonObject{{"Login", "Failed"}});
        StartupServices services;
        InstallCloudStartupServices(services);
        // Set to true first, so that the false afterwards shows that the refused login cleared it.
        theApp().m_bCloudSession = true;
        services.cloudLogin(theApp(), server->baseUrl(), theApp().m_strCloudUserId,
                            theApp().ScrambleText(theApp().m_strCloudPassword));
        EXPECT_FALSE(theApp().m_bCloudSession);
        // The run then starts as not signed in, which is why its note gives that as the reason.
        signedIn = theApp().m_bCloudSession;
        break;
    }
    }
    DatabaseRunRecorder recorder(storePtr, acc);
    const QString localId = runOnce(signedIn, recorder);
    EXPECT_EQ(localId, QStringLiteral("Local41"));
    EXPECT_EQ(sendData(localId), QStringLiteral("0"));
    // Said, and why: the log of the run, its summary and an unattended run's output carry it.
    const QString notSent = LoadStringCurrent(ids::kCloudNotSent);
    // The text has a %1 where the reason goes. The note has to begin with the part before it and,
    // in the next check, end with the part after it; the 2 added there skips the placeholder
    // itself. The switch below looks for the reason between them.
    EXPECT_TRUE(cloudNote.startsWith(notSent.left(notSent.indexOf(QLatin1String("%1")))))
        << cloudNote.toStdString();
    EXPECT_TRUE(cloudNote.endsWith(notSent.mid(notSent.indexOf(QLatin1String("%1")) + 2)));
    switch (GetParam()) {
    case CloudFault::SuccessWithoutId:
    case CloudFault::UnsafeId:
        EXPECT_TRUE(cloudNote.contains(LoadStringCurrent(ids::kCloudReplyNotUnderstood))) << cloudNote.toStdString();
        break;
    case CloudFault::Unreachable:
        // Only the fixed start of this reason is compared, as the rest depends on the network
        // error.
        EXPECT_TRUE(cloudNote.contains(QStringLiteral("HTTPS request failed"))) << cloudNote.toStdString();
        break;
    case CloudFault::LoginRefused:
        EXPECT_TRUE(cloudNote.contains(LoadStringCurrent(ids::kCloudNotSignedIn))) << cloudNote.toStdString();
        break;
    }
    EXPECT_EQ(fileRows(localId), 2);
    EXPECT_EQ(raw->value(QStringLiteral("SELECT `SuccesfullErased` FROM `ProcessInfo` WHERE `ProcessID` = 'Local41'"))
                  .value_or(QString()).trimmed(),
              QStringLiteral("2"));
    // The signature is made and stored without the cloud too, so a local run has a complete
    // report.
    EXPECT_EQ(raw->value(QStringLiteral("SELECT `DigitalSignature` FROM `VantrellUserData` WHERE `ProcessID` = 'Local41'")),
              recorder.lastSignature().strHex);
    // Nothing but (at most) the initial document went out: no live or final documents.
    for (const auto& r : server->requests())
        EXPECT_TRUE(r.api == QLatin1String("VantrellFileInitialData") || r.api == QLatin1String("Login"))
            << r.api.toStdString();

    // Later, signed in: the report list uploads the run and it moves to the cloud's ID.
    server->clearRequests();
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A9001"}, {"*", "Success"}});
    theApp().m_bCloudSession = true;
    // The upload has two steps in a fixed order: the initial data brings the ID, and the live data
    // needs that ID to address the details and to move the rows.
    const QString reply = store.UploadInitialData(localId, CloudUpload::SessionOf(theApp(), theApp(), theApp().m_bCloudSession));
    const QString cloudId = CloudUpload::CloudIdFromReply(reply);
    ASSERT_EQ(cloudId, QStringLiteral("9001"));
    EXPECT_EQ(store.UploadLiveData(localId, cloudId, CloudUpload::SessionOf(theApp(), theApp(), theApp().m_bCloudSession)), QStringLiteral("Success"));
    EXPECT_EQ(sendData(QStringLiteral("9001")), QStringLiteral("1"));
    EXPECT_EQ(fileRows(QStringLiteral("9001")), 2);
    EXPECT_EQ(fileRows(localId), 0);
    // The local row is gone and not merely marked, so the run cannot appear twice in the list or
    // be uploaded again.
    EXPECT_EQ(sendData(localId), QStringLiteral("<none>"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().mainText.toStdString(),
              "Erasure report successfully synced with Vantrell cloud.");
    EXPECT_EQ(messages.back().caption, QStringLiteral("Upload Report"));

    const auto init = server->requestsFor(QStringLiteral("VantrellFileInitialData"));
    ASSERT_EQ(init.size(), 1u);
    const QJsonObject p = documentOf(init[0])[QStringLiteral("ProcessInfo")].toArray()[0].toObject();
    // These numbers are read back from the stored rows, since the worker that counted them no
    // longer exists.
    EXPECT_EQ(p[QStringLiteral("SuccesfullyErased")].toInt(), 2);
    EXPECT_EQ(p[QStringLiteral("ErasureType")].toInt(), 1);
    EXPECT_EQ(p[QStringLiteral("ProcessType")].toInt(), 2);
    const auto live = server->requestsFor(QStringLiteral("VantrellFileLiveData"));
    ASSERT_EQ(live.size(), 1u);
    const QJsonArray entries = documentOf(live[0])[QStringLiteral("EraseFileData")].toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject()[QStringLiteral("ProcessID")].toInt(), 9001);
    EXPECT_EQ(entries[0].toObject()[QStringLiteral("Status")].toString(), QStringLiteral("0"));
}

// One run of the test for each fault, with readable names in place of numbers. A new CloudFault
// value has to be added here and in both switches of the test.
INSTANTIATE_TEST_SUITE_P(Faults, CloudFaultTest,
                         ::testing::Values(CloudFault::SuccessWithoutId, CloudFault::Unreachable,
                                           CloudFault::LoginRefused, CloudFault::UnsafeId),
                         [](const auto& info) {
                             switch (info.param) {
                             case CloudFault::SuccessWithoutId: return std::string("SuccessWithoutId");
                             case CloudFault::Unreachable: return std::string("Unreachable");
                             case CloudFault::LoginRefused: return std::string("LoginRefused");
                             case CloudFault::UnsafeId: return std::string("UnsafeId");
                             }
                             // Reached by no listed value. It gives the lambda a result on every
                             // path, and each return has to be a std::string because the return
                             // type is deduced.
                             return std::string("x");
                         });

// Tests the upload alone: rows are put into the store directly, with no erasure before it, so a
// test can choose types and texts that a run in this language would not write.
class UploadTest : public CloudRunTest
{
protected:
    // A stored run of the given kind under a local ID, as an earlier run left it.
    void storeRun(const QString& id, int processType, int eraserType, const QString& status)
    {
        // The last argument, 0, marks the run as not sent. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(store.InsertProcessInfo(id, 2, 1, 1, QStringLiteral("December 17, 2026  10:11:12"),
                                            QStringLiteral("December 17, 2026  10:12:13"), processType,
                                            eraserType, status, 0));
        ASSERT_TRUE(store.InsertUserData(id, 3, 1, 0, {}, {}, QStringLiteral("Vantrell File Eraser 5.0.0.8"),
                                         {}, {}, {}, {}, QStringLiteral("host-1"), {}, {}, {}, {}, {}, {},
                                         {}, {}, {}));
    }
};

TEST_F(UploadTest, StatusTextsOfAnyLanguageAndSizesAreSentAsStored)
{
    const QString id = QStringLiteral("Local5");
    storeRun(id, 1, 0, QStringLiteral("Abgebrochen"));   // context menu, German, aborted
    // 5 GiB does not fit into 32 bits; the cloud must get 5242880 KiB for it.
    const int64_t big = int64_t(5) << 30;
    // The store keeps the status as a word in the language of the run, while the cloud expects a
    // number. The three files cover all results in three languages: completed becomes "0", failed
    // "2" and interrupted "1".
    ASSERT_TRUE(store.InsertFileData(id, QStringLiteral("a"), QStringLiteral("/a"), QStringLiteral("Abgeschlossen"),
                                     {}, {}, big, {}));
    ASSERT_TRUE(store.InsertFileData(id, QStringLiteral("b"), QStringLiteral("/b"), QStringLiteral("\u5931\u6557"),
                                     {}, {}, 10, {}));
    ASSERT_TRUE(store.InsertFileData(id, QStringLiteral("c"), QStringLiteral("/c"), QStringLiteral("Interrotto"),
                                     {}, {}, 10, {}));
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A12"}, {"*", "Success"}});
    theApp().m_bCloudSession = true;
    const QString cloudId = CloudUpload::CloudIdFromReply(store.UploadInitialData(id, CloudUpload::SessionOf(theApp(), theApp(), theApp().m_bCloudSession)));
    ASSERT_EQ(cloudId, QStringLiteral("12"));
    const QJsonObject p = documentOf(server->requestsFor(QStringLiteral("VantrellFileInitialData"))[0])
                              [QStringLiteral("ProcessInfo")].toArray()[0].toObject();
    EXPECT_EQ(p[QStringLiteral("ProcessType")].toInt(), 2);   // a context-menu run counts as files
    EXPECT_EQ(p[QStringLiteral("ErasureType")].toInt(), 2);
    EXPECT_EQ(p[QStringLiteral("Status")].toString(), QStringLiteral("1"));   // "Abgebrochen" is aborted

    EXPECT_EQ(store.UploadLiveData(id, cloudId, CloudUpload::SessionOf(theApp(), theApp(), theApp().m_bCloudSession)), QStringLiteral("Success"));
    const auto live = server->requestsFor(QStringLiteral("VantrellFileLiveData"));
    ASSERT_EQ(live.size(), 1u);
    const QJsonArray entries = documentOf(live[0])[QStringLiteral("EraseFileData")].toArray();
    ASSERT_EQ(entries.size(), 3);
    // Looked up by name, so the test does not depend on the order in which the database returns
    // the rows.
    std::map<QString, QJsonObject> byName;
    for (const auto& e : entries)
        byName[e.toObject()[QStringLiteral("FileName")].toString()] = e.toObject();
    EXPECT_EQ(byName[QStringLiteral("a")][QStringLiteral("Status")].toString(), QStringLiteral("0"));
    EXPECT_EQ(byName[QStringLiteral("a")][QStringLiteral("FileSize")].toDouble(), double(big / 1024));
    EXPECT_EQ(byName[QStringLiteral("b")][QStringLiteral("Status")].toString(), QStringLiteral("2"));
    EXPECT_EQ(byName[QStringLiteral("c")][QStringLiteral("Status")].toString(), QStringLiteral("1"));
    // All three rows were moved to the new ID, whatever their status.
    EXPECT_EQ(fileRows(QStringLiteral("12")), 3);
}

// A failed upload must change nothing: the details stay under the local ID with SendData 0, so the
// user can try again. The cases share one stored run, so each also shows that the one before left
// it whole.
TEST_F(UploadTest, RefusalsKeepTheLocalRows)
{
    const QString id = QStringLiteral("Local6");
    storeRun(id, 3, 1, QStringLiteral("Completed"));
    ASSERT_TRUE(store.InsertEraseVolume(id, QStringLiteral("E"), QStringLiteral("Completed"), {}, {},
                                        QStringLiteral("USB"), QStringLiteral("ext4"),
                                        QStringLiteral("2048"), QStringLiteral("1024")));
    theApp().m_bCloudSession = true;
    struct Case
    {
        const char* cloudId;
        const char* reply;
        bool signedIn;
        bool sent;
    };
    // The last two cases differ in kind from the first two: there the program itself refuses
    // before anything goes out, although the server would answer "Success".
    const Case cases[] = {
        {"99", "Success ", true, true},     // anything but exactly "Success" is a refusal
        {"99", "Failed", true, true},
        {"99", "Success", false, false},    // not signed in: nothing is sent
        {"../x", "Success", true, false},   // an unsafe ID never keys rows
    };
    for (const Case& c : cases) {
        // Requests and messages are emptied in each round, because the counts below are meant for
        // one upload only.
        server->clearRequests();
        messages.clear();
        server->setReplies(QJsonObject{{"*", c.reply}});
        theApp().m_bCloudSession = c.signedIn;
        const QString reply = store.UploadLiveData(id, QString::fromLatin1(c.cloudId), CloudUpload::SessionOf(theApp(), theApp(), theApp().m_bCloudSession));
        // A reply that came is handed back unchanged, even with its trailing blank; an empty text
        // means that nothing was sent.
        EXPECT_EQ(reply, c.sent ? QString::fromLatin1(c.reply) : QString()) << c.cloudId << c.reply;
        EXPECT_EQ(server->requests().size(), c.sent ? 1u : 0u);
        // One message in each case, with the same wording whether the cloud or the program
        // refused.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].mainText.toStdString(),
                  "Failed to sync erasure report. Connect the app to Vantrell Cloud account and sync again.");
        EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellEraseVolume` WHERE `ProcessID` = 'Local6'")), 1);
        EXPECT_EQ(sendData(id), QStringLiteral("0"));
    }
    // A disk run has no details to send: nothing happens.
    storeRun(QStringLiteral("Local7"), 6, 1, QStringLiteral("Completed"));
    server->clearRequests();
    messages.clear();
    theApp().m_bCloudSession = true;
    // Signed in and with a usable ID, so the empty reply can only come from the type of the run.
    // Unlike the refusals above it brings no message.
    EXPECT_TRUE(store.UploadLiveData(QStringLiteral("Local7"), QStringLiteral("100"), CloudUpload::SessionOf(theApp(), theApp(), theApp().m_bCloudSession)).isEmpty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(server->requests().empty());
}

} // namespace
