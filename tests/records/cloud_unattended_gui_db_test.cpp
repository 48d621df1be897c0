// An unattended run (a file-manager action) with a cloud account: the erasure starts at once and
// the recorded run is sent to the cloud after it, within a bound of its own. A cloud that never
// answers holds nothing up; the run ends saying that it was not sent. The run is recorded in a
// scratch database on the test server; the cloud is a local HTTPS server.

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/CloudService.h"
#include "records/DatabaseRunRecorder.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "ui/ScheduleWipingWizard.h"
#include "cloud_test_server.h"
#include "database_fixture.h"
#include "ui/SubsystemStartup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;

class UnattendedCloudRun : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        dbtest::StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        reg::resetForTests();
        ScheduledLaunch::ResetForTests();
        server = std::make_unique<cloudtest::HttpsServer>();
        ASSERT_TRUE(server->ok()) << "the local HTTPS server did not start";
        CVantrellFileEraserApp& app = theApp();
        app.m_strAppFolder = home.path() + QStringLiteral("/app/");
        app.m_nLanguage = 0;
        app.m_bCloudSession = false;
        app.FreeEraseItemList();
        // The program's sign-in services, as start-up registers them.
        InstallCloudStartupServices(startupServices());
        app.m_strCloudApiUrl = server->baseUrl();
        app.m_strCloudPassword = QStringLiteral("pa55word");
        storePtr = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
        file = home.path() + QStringLiteral("/work/secret.txt");
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'S'));
        f.close();
        ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {QString(), file}));
    }

    void TearDown() override
    {
        CScheduleWipingWizard::setCloudUploadBound(60000);
        ScheduledLaunch::ResetForTests();
        theApp().FreeEraseItemList();
        theApp().m_strCloudUserId.clear();
        theApp().m_strCloudApiUrl.clear();
        theApp().m_strCloudPassword.clear();
        startupServices().cloudLogin = nullptr;
        startupServices().cloudSignIn = nullptr;
        theApp().m_bCloudSession = false;
        reg::resetForTests();
        dbtest::StoreTest::TearDown();
    }

    struct Outcome
    {
        qint64 erasedAfterMs = -1;   // when the file was gone, from the window's start
        qint64 endedAfterMs = -1;    // when the window closed
        QString processId;
        std::string stderrText;
    };

    // The file-manager start over the list, with the wizard as its window.
    Outcome run()
    {
        Outcome out;
        DatabaseRunRecorder recorder(storePtr, {server->baseUrl(), QStringLiteral("anna@example.com"),
                                                theApp().ScrambleText(QStringLiteral("pa55word"))});
        testing::internal::CaptureStderr();
        ScheduledLaunch::RunExplorerMenuErasure(
            CScheduleWipingWizard::LaunchContext(theApp()), {QStringLiteral("/usr/bin/vantrell"), QStringLiteral("2")},
            [&] {
                theApp().m_strCloudUserId = QStringLiteral("anna@example.com");
                QElapsedTimer clock;
                clock.start();
                CScheduleWipingWizard dlg;
                dlg.OnInitDialog(recorder);
                while (QFileInfo::exists(file) && clock.elapsed() < 30000)
                    QTest::qWait(20);
                out.erasedAfterMs = clock.elapsed();
                if (dlg.isRunning())
                    dlg.exec();
                out.endedAfterMs = clock.elapsed();
                if (dlg.worker())
                    out.processId = dlg.worker()->processId();
                return dlg.runEnd();
            });
        out.stderrText = testing::internal::GetCapturedStderr();
        return out;
    }

    QString sendData(const QString& id)
    {
        return raw->value(QStringLiteral("SELECT `SendData` FROM `ProcessInfo` WHERE `ProcessID` = ")
                          + raw->literal(id)).value_or(QStringLiteral("<none>"));
    }
    int fileRows(const QString& id)
    {
        return raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData` WHERE `ProcessID` = ")
                          + raw->literal(id));
    }

    testsupport::ScratchHome home;
    std::unique_ptr<cloudtest::HttpsServer> server;
    std::shared_ptr<ErasureDatabase> storePtr;
    QString file;
};

TEST_F(UnattendedCloudRun, ACloudThatNeverAnswersHoldsUpNothingAndTheRunSaysItWasNotSent)
{
    server->setReplies(QJsonObject{{"*", QJsonObject{{"delay", 50}, {"body", "Success"}}}});
    CScheduleWipingWizard::setCloudUploadBound(3000);
    const Outcome out = run();

    // Erased at once, not after a sign-in's time-out; ended after the upload's own bound.
    EXPECT_LT(out.erasedAfterMs, 2500) << "the erasure waited for the cloud";
    EXPECT_GE(out.endedAfterMs, 3000);
    EXPECT_LT(out.endedAfterMs, 15000) << "the upload did not keep to its bound";
    EXPECT_FALSE(QFileInfo::exists(file));
    // The upload was tried, after the run.
    EXPECT_FALSE(server->requestsFor(QStringLiteral("Login")).empty());

    // Recorded under a local ID, not sent; and said so on stderr.
    ASSERT_TRUE(out.processId.startsWith(QStringLiteral("Local"))) << out.processId.toStdString();
    EXPECT_EQ(sendData(out.processId), QStringLiteral("0"));
    EXPECT_EQ(fileRows(out.processId), 1);
    const QString notSent = StringTable::instance().text(0, ids::kCloudNotSent);
    const std::string head = notSent.left(notSent.indexOf(QLatin1String("%1"))).toStdString();
    const std::string tail = notSent.mid(notSent.indexOf(QLatin1String("%1")) + 2).toStdString();
    EXPECT_NE(out.stderrText.find(head), std::string::npos) << out.stderrText;
    EXPECT_NE(out.stderrText.find(tail), std::string::npos) << out.stderrText;
}

TEST_F(UnattendedCloudRun, AnAnsweringCloudGetsTheRunAfterTheErasure)
{
    server->setReplies(QJsonObject{{"Login", "Success"},
                                   {"VantrellFileInitialData", "Success|A9001"},
                                   {"*", "Success"}});
    const Outcome out = run();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_LT(out.endedAfterMs, 30000);
    // The run moved to the cloud's ID, confirmed; nothing is said of it.
    EXPECT_EQ(sendData(QStringLiteral("9001")), QStringLiteral("1"));
    EXPECT_EQ(fileRows(QStringLiteral("9001")), 1);
    EXPECT_EQ(sendData(out.processId), QStringLiteral("<none>"));
    const QString notSent = StringTable::instance().text(0, ids::kCloudNotSent);
    EXPECT_EQ(out.stderrText.find(notSent.left(notSent.indexOf(QLatin1String("%1"))).toStdString()),
              std::string::npos)
        << out.stderrText;
    EXPECT_EQ(server->requestsFor(QStringLiteral("VantrellFileLiveData")).size(), 1u);
}

} // namespace
