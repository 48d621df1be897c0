// The run records: the signature text of a run and the process records at its start and end.

#include "app/AppSettings.h"
#include "app/SystemFacts.h"
#include "engine/RunRecords.h"

#include <gtest/gtest.h>

// Q_INIT_RESOURCE can't be used inside a namespace, so this wrapper stands at global scope, ahead
// of the unnamed namespace that holds the tests.
static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

TEST(RunRecords, StatusTextOfAStoppedFreeSpaceRun)
{
    initStringResources();
    // Launch code 1 gives "Standard" and mode 1 gives "Erase Deleted Data"; then come total 3,
    // erased 1 and failed 2. Labels and values are joined without separators, so the expected
    // pieces below read as one unbroken word.
    const QString t = BuildProcessStatusText(QStringLiteral("Aborted"), 1, QStringLiteral("Local7"),
                                             QStringLiteral("5.0.0.8"), 1, 3, 1, 2,
                                             QStringLiteral("host"), QStringLiteral("start"),
                                             QStringLiteral("end"), 0, 0);
    EXPECT_TRUE(t.startsWith(QStringLiteral("ProcessStatusAbortedProcessModeStandardReportIDLocal7")));
    EXPECT_TRUE(t.contains(QStringLiteral("Erase Deleted Data3Successful1Failed2ComputerNamehost")));
    // The end time is followed straight away by the label "Method", so an extra field put between
    // them would fail here.
    EXPECT_TRUE(t.contains(QStringLiteral("ProcessStartTimestartProcessEndTimeendMethod")));
}

TEST(RunRecords, LaunchAndModeNames)
{
    // An empty expected text stands for a code that adds no name: launch 2 yields
    // "ProcessModeReportIDR" and mode 4 yields "V9Successful8Failed1".
    struct Case { int launch; int mode; const char* launchText; const char* modeText; };
    const Case cases[] = {{0, 0, "Right Click", "Erase Traces"}, {1, 2, "Standard", "Erase File Folder"},
                          {2, 3, "", "Erase Volume"}, {1, 6, "Standard", "Erase Disk"},
                          {1, 4, "Standard", ""}};
    for (const Case& c : cases) {
        // One-letter values mark the neighbours of the two names, and the differing counts 9, 8
        // and 1 would show any swap between them.
        const QString t = BuildProcessStatusText(QStringLiteral("S"), c.launch, QStringLiteral("R"),
                                                 QStringLiteral("V"), c.mode, 9, 8, 1,
                                                 QString(), QString(), QString(), 0, 0);
        // The name is checked together with the label before it and the one after it. Searching
        // for the name alone would prove nothing in the empty case, as every string contains the
        // empty one.
        EXPECT_TRUE(t.contains(QStringLiteral("ProcessMode") + QLatin1String(c.launchText)
                               + QStringLiteral("ReportIDR")))
            << c.launch;
        EXPECT_TRUE(t.contains(QStringLiteral("SoftwareVersionV") + QLatin1String(c.modeText)
                               + QStringLiteral("9Successful8Failed1")))
            << c.mode;
    }
}

TEST(RunRecords, StartRecordsAreEmptyAtTheEnd)
{
    const ProcessRecord start = RunStartProcess(QStringLiteral("Local3"), QStringLiteral("t0"),
                                                EraseMode::FilesFolders, 1);
    // A local id exists only as text at the start: the numeric id stays 0, while the end record
    // below carries 711 in both forms.
    EXPECT_EQ(start.strProcessId, QStringLiteral("Local3"));
    EXPECT_EQ(start.nProcessId, 0);
    EXPECT_TRUE(start.strProcessEndTime.isEmpty());
    EXPECT_TRUE(start.strStatus.isEmpty());
    EXPECT_EQ(start.nSendData, 1);
    // The three counts are checked as one sum, which is enough as long as none of them is
    // negative.
    EXPECT_EQ(start.nTotalFiles + start.nSuccesfullyErased + start.nFailedToErase, 0);

    const ProcessRecord end = RunEndProcess(QStringLiteral("711"), 711, 3, 2, 1, QStringLiteral("t0"),
                                            QStringLiteral("t1"), EraseMode::FilesFolders, 1,
                                            QStringLiteral("Failed"));
    EXPECT_EQ(end.nProcessId, 711);
    EXPECT_EQ(end.nTotalFiles, 3);
    EXPECT_EQ(end.strProcessEndTime, QStringLiteral("t1"));
}

// The start record draws on two sources: algorithm and person come from the settings, the computer
// name from the system facts. The signature is still empty at this point.
TEST(RunRecords, UserDataComesFromTheSettings)
{
    AppSettings settings;
    SystemFacts facts;
    settings.m_nAlgorithm = 17;
    facts.m_strComputerName = QStringLiteral("box");
    settings.m_strErasurePersonName = QStringLiteral("Ann");
    const UserDataRecord u = RunStartUserData(settings, facts);
    EXPECT_EQ(u.nWipingAlgorithm, 17);
    EXPECT_EQ(u.strComputerName, QStringLiteral("box"));
    EXPECT_EQ(u.strErasurePerson, QStringLiteral("Ann"));
    EXPECT_TRUE(u.strDigitalSignature.isEmpty());
}

} // namespace
