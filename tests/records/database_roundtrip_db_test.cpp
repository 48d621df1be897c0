// A run written through the writers is read back unchanged through the readers, on a real
// server: hostile texts, label rows, stored forms, date queries, re-keying and failures.
#include "database_fixture.h"

#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/ByteNames.h"
#include "records/CloudDocuments.h"

using dbtest::StoreTest;

namespace {

// Texts that break a statement, or come back changed, if they are pasted into SQL without proper
// escaping: quotes, backslashes, statement ends, comments, placeholders and line breaks. The emoji
// need four bytes in UTF-8, so they also need utf8mb4 columns. The tests use them as values and as
// run IDs.
const QString kHostile[] = {
    QStringLiteral("it's \"quoted\""),
    QStringLiteral("back\\slash\\\\ and \\' escaped quote"),
    QStringLiteral("x'; DROP TABLE `ProcessInfo`; --"),
    QStringLiteral("line one\nline two\r\nthree\ttab"),
    QStringLiteral("日本語のファイル名.txt"),
    QStringLiteral("emoji 😀🔥 and ü é ß"),
    QStringLiteral("percent %s %d %% and ? placeholder"),
    QStringLiteral("semi;colon /* comment */ `backquote`"),
};

} // namespace

// Puts each text into several columns of one row at once, then compares the store's reader with a
// raw query for the columns the reader leaves out.
TEST_F(StoreTest, HostileTextsOfFileRowsRoundTripUnchanged)
{
    const QString id = QStringLiteral("Local42");
    startRun(id);
    // Gives the rows the sizes 1000 to 1007. All have four digits, so ordering by the stored text
    // gives the order of insertion, which the raw query below relies on.
    int n = 0;
    for (const QString& text : kHostile) {
        ASSERT_TRUE(store.InsertFileData(id, text, QStringLiteral("/home/u/") + text, text,
                                         QStringLiteral("start ") + text, QStringLiteral("end"),
                                         1000 + n, text))
            << text.toStdString() << ": " << store.GetErrorText().toStdString();
        ++n;
    }

    const std::vector<FileDataRow> rows = store.SelectFileData(id);

    ASSERT_EQ(rows.size(), std::size(kHostile));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kHostile[i].toStdString());
        EXPECT_EQ(rows[i].FileName, kHostile[i]);
        EXPECT_EQ(rows[i].FilePath, QStringLiteral("/home/u/") + kHostile[i]);
        EXPECT_EQ(rows[i].FileStatus, kHostile[i]);
        EXPECT_EQ(rows[i].FileSize, QString::number(1000 + int(i)));
        // File rows carry no label, unlike the rows that SelectProcessInfo and SelectUserData
        // build.
        EXPECT_TRUE(rows[i].Label.isEmpty());
    }
    // Columns the reader does not read were stored unchanged as well.
    const dbtest::Rows stored =
        raw->query("SELECT `Error`, `FileStartTime` FROM `VantrellFileData` ORDER BY `FileSize`");
    ASSERT_EQ(stored.size(), std::size(kHostile));
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i][0], kHostile[i]);
        EXPECT_EQ(stored[i][1], QStringLiteral("start ") + kHostile[i]);
    }
    // One of the texts asks to drop ProcessInfo. All seven tables being there shows that it was
    // stored and not carried out.
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"), 7);
    // The store keeps the result of its last read, and that list has to agree with what was
    // returned.
    EXPECT_EQ(store.fileDataRows().size(), rows.size());
    EXPECT_TRUE(notices.shown().empty());
}

// The runs pile up over the loop, yet each read must find exactly its own. An ID that was cut or
// taken as a pattern would give no rows or those of a neighbour.
TEST_F(StoreTest, HostileProcessIdsAreMatchedLiterally)
{
    for (const QString& id : kHostile) {
        SCOPED_TRACE(id.toStdString());
        startRun(id);
        ASSERT_TRUE(store.InsertEraseVolume(id, "E", "Completed", "s", "e", id, "ext4", "2048", "2048"));
        const std::vector<ProcessInfoRow> info = store.SelectProcessInfo(id);
        // One run found gives ten rows, one per label, and the last of them holds all the values.
        ASSERT_EQ(info.size(), 10u);
        EXPECT_EQ(info.back().ProcessID, id);
        const std::vector<VolumeDataRow> volumes = store.SelectEraseVolume(id);
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_EQ(volumes[0].DriveLabel, id);
    }
    // A prefix or a pattern never matches.
    EXPECT_TRUE(store.SelectProcessInfo(QStringLiteral("it's")).empty());
    EXPECT_TRUE(store.SelectProcessInfo(QStringLiteral("%")).empty());
    // Pasted in unescaped, this text would turn the condition into one that is true for every row.
    EXPECT_TRUE(store.SelectProcessInfo(QStringLiteral("' OR '1'='1")).empty());
    EXPECT_TRUE(notices.shown().empty());
}

TEST_F(StoreTest, ProcessInfoGivesTenLabelRowsThatFillUpColumnByColumn)
{
    const QString id = QStringLiteral("Local5");
    // Written as at the start of a run, with zero counts and no end time. The update below fills
    // these in, so the rows read back show both steps.
    ASSERT_TRUE(store.InsertProcessInfo(id, 0, 0, 0, "December 17, 2026  09:00:00", QString(), 1,
                                        1, QString(), 1));
    ASSERT_TRUE(store.UpdateProcessInfo(id, 3, 2, 1, "December 17, 2026  09:30:00", "Completed", 0));

    const std::vector<ProcessInfoRow> rows = store.SelectProcessInfo(id);

    const QStringList labels = {"Process Mode",      "Total Files",     "Succesfull Erased",
                                "Failed To Erase",   "ProcessStart Time", "ProcessEnd Time",
                                "ProcessID",         "Process Type",    "Status",
                                "Send Data"};
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rows[size_t(i)].Label, labels[i]);
    // Row n holds the values of columns 0 to n. Row 0 has just the eraser type, so its total is
    // empty; the total appears from row 1 on, and row 9 is complete.
    EXPECT_EQ(rows[0].EraserType, "1");
    EXPECT_TRUE(rows[0].TotalFiles.isEmpty());
    EXPECT_TRUE(rows[0].SendData.isEmpty());
    const ProcessInfoRow& all = rows.back();
    EXPECT_EQ(all.EraserType, "1");
    // Counts are stored with a blank after the number, so 3 reads back as "3 ". Code that compares
    // these texts has to allow for it.
    EXPECT_EQ(all.TotalFiles, "3 ");
    EXPECT_EQ(all.SuccesfullErased, "2 ");
    EXPECT_EQ(all.FailedToErase, "1 ");
    EXPECT_EQ(all.ProcessStartTime, "December 17, 2026  09:00:00");
    EXPECT_EQ(all.ProcessEndTime, "December 17, 2026  09:30:00");
    EXPECT_EQ(all.ProcessID, id);
    EXPECT_EQ(all.ProcessType, "1");
    EXPECT_EQ(all.Status, "Completed");
    EXPECT_EQ(all.SendData, "0");
    EXPECT_EQ(store.processInfoRows().size(), 10u);
}

TEST_F(StoreTest, NullEndTimeReadsAsEmptyAndUnknownRunGivesNoRows)
{
    // Written over the raw connection with two columns only, so the end time is not set by the
    // store.
    ASSERT_TRUE(raw->exec("INSERT INTO `ProcessInfo` (`ProcessID`, `ProcessStartTime`) VALUES ('Local9', 'x')"));
    const std::vector<ProcessInfoRow> rows = store.SelectProcessInfo(QStringLiteral("Local9"));
    ASSERT_EQ(rows.size(), 10u);
    // The end time is the sixth column, so index 5 is the first row in which a value for it could
    // appear.
    for (size_t i = 5; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].ProcessEndTime.isEmpty());
    EXPECT_TRUE(store.SelectProcessInfo(QStringLiteral("Local404")).empty());
    // The unknown run has also emptied the kept list, which held the ten rows of Local9 a moment
    // ago.
    EXPECT_TRUE(store.processInfoRows().empty());
    EXPECT_TRUE(notices.shown().empty());
}

TEST_F(StoreTest, FailingReaderShowsTheServerTextOnceAndEmptiesItsList)
{
    startRun("Local20");
    ASSERT_TRUE(store.InsertEraseVolume("Local20", "E", "Completed", "s", "e", "L", "ext4", "1", "1"));
    // Fills the kept list first; otherwise the check for an empty list after the failure would
    // prove nothing.
    ASSERT_EQ(store.SelectEraseVolume("Local20").size(), 1u);
    // Dropped behind the store's back, so the connection still works and only the query fails.
    ASSERT_TRUE(raw->exec("DROP TABLE `VantrellEraseVolume`"));

    EXPECT_TRUE(store.SelectEraseVolume("Local20").empty());

    EXPECT_TRUE(store.volumeDataRows().empty());
    const auto shown = notices.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].operation, "SelectEraseVolume");
    EXPECT_TRUE(shown[0].text.contains("VantrellEraseVolume")) << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].text, store.GetErrorText());
    // The last result is not 0 after a failure. A caller needs this to tell a failed read from one
    // that found nothing, as both return an empty list.
    EXPECT_NE(store.lastQueryResult(), 0);
}

TEST_F(StoreTest, KnowsWhichProcessIdsAreTaken)
{
    startRun(QStringLiteral("Local1"));
    EXPECT_TRUE(store.isProcessIdUsed(QStringLiteral("Local1")));
    EXPECT_FALSE(store.isProcessIdUsed(QStringLiteral("Local2")));
    // The percent sign is compared as a plain character. Taken as a pattern, it would match Local1
    // and report a free ID as taken.
    EXPECT_FALSE(store.isProcessIdUsed(QStringLiteral("Local%")));
    EXPECT_TRUE(notices.shown().empty());
}

// Fills the record with names that contain a quote, a backslash and Japanese text, and reads them
// back by label. It also checks that the password handed to InsertUserInfo does not reach the
// table.
TEST_F(StoreTest, UserDataGivesFifteenLabelRowsAndNeverStoresThePassword)
{
    const QString id = QStringLiteral("Local6");
    startRun(id);
    UserDataRecord u;
    u.strProcessId = id;
    u.nWipingAlgorithm = 17;
    u.nVerification = 2;
    u.strUserId = "user@example.com";
    u.strSoftwareVersion = "Vantrell File Eraser 5.0.0.8";
    u.strMacAddress = "00-11-22-33-44-55";
    u.strOsName = "Debian GNU/Linux 12";
    u.strOsVersion = "12";
    u.strComputerName = "コンピューター";
    u.strErasurePerson = "Ann O'Neil";
    u.strValidatorPerson = "Bob \\ Builder";
    u.strDepartmentName = "IT";
    u.strDepartmentAddress = "Audit dept";
    u.strManufacturer = "ACME";
    ASSERT_TRUE(store.InsertUserData(u));
    ASSERT_TRUE(store.InsertUserInfo("user@example.com", "s3cret-scrambled"));

    const std::vector<UserDataRow> rows = store.SelectUserData(id);

    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0].Label, "Digital Signature");
    EXPECT_EQ(rows[14].Label, "DigitalSignature Base64");
    auto byLabel = [&](const char* label) -> const UserDataRow& {
        for (const UserDataRow& r : rows)
            if (r.Label == QLatin1String(label))
                return r;
        // The lambda returns a reference, so a label that is not found needs an object that lives
        // on after the call. The failure is recorded and the test continues with this empty row.
        static UserDataRow none;
        ADD_FAILURE() << "no row labelled " << label;
        return none;
    };
    EXPECT_EQ(byLabel("Validator Department").DepartmentAddress, "Audit dept");
    EXPECT_EQ(byLabel("Wiping Algorithm").WipingAlgorithm, "17");
    EXPECT_EQ(byLabel("Verification").Verification, "2");
    EXPECT_EQ(byLabel("Computer Name").ComputerName, "コンピューター");
    EXPECT_EQ(byLabel("Erasure Person").ErasurePerson, "Ann O'Neil");
    EXPECT_EQ(byLabel("Validator Person").ValidatorPerson, "Bob \\ Builder");
    EXPECT_EQ(byLabel("Software Version").SoftwareVersion, "Vantrell File Eraser 5.0.0.8");
    EXPECT_TRUE(byLabel("Software Version").ComputerName.isEmpty());
    EXPECT_EQ(raw->value("SELECT `UserID` FROM `VantrellUserData`"), QString("user@example.com"));
    // The record sets no product, and the column is stored as "0", not left empty.
    EXPECT_EQ(raw->value("SELECT `ProductID` FROM `VantrellUserData`"), QString("0"));

    EXPECT_EQ(raw->value("SELECT `UserID` FROM `UserInfoData`"), QString("user@example.com"));
    // The column exists but stays empty, whatever password the caller passes in.
    EXPECT_EQ(raw->value("SELECT `Password` FROM `UserInfoData`"), QString(""));
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `UserInfoData` WHERE `Password` LIKE '%s3cret%'"), 0);
}

TEST_F(StoreTest, StoredFormsOfCountsSizesTypesAndDriveTexts)
{
    // The file manager's menu run is always a files-and-folders run.
    startRun(QStringLiteral("Menu1"), /*processType*/ 0, /*eraserType*/ 0);
    // With both types 0, the run is stored as type 2. Process type 0 with another eraser type
    // keeps its 0, as run R1 of the date query test shows.
    EXPECT_EQ(raw->value("SELECT `ProcessType` FROM `ProcessInfo` WHERE `ProcessID` = 'Menu1'"), QString("2"));
    EXPECT_EQ(raw->value("SELECT `TotalFiles` FROM `ProcessInfo` WHERE `ProcessID` = 'Menu1'"), QString("0 "));
    startRun(QStringLiteral("Free1"), 1, 2);
    EXPECT_EQ(raw->value("SELECT `ProcessType` FROM `ProcessInfo` WHERE `ProcessID` = 'Free1'"), QString("1"));

    // 5 times 2 to the power of 30 is 5368709120, more than 32 bits can hold. The value is widened
    // before the shift because a plain int would overflow. The erased size is one byte less, so
    // the two columns cannot be mixed up unnoticed.
    const int64_t fiveGiB = int64_t(5) << 30;
    ASSERT_TRUE(store.InsertDeletedData("Free1", "D:\\", "Data\\Old", fiveGiB, fiveGiB - 1,
                                        "Completed", "s", "e"));
    ASSERT_TRUE(store.InsertEraseVolume("Free1", "E:\\", "Completed", "s", "e", "Vol\\Label",
                                        "ext4", "10485760", "10485760"));

    const dbtest::Rows deleted = raw->query(
        "SELECT `DriveLetter`, `DriveLabel`, `TotalUnusedSpace`, `ErasedUnusedSpace` FROM `VantrellDeletedData`");
    ASSERT_EQ(deleted.size(), 1u);
    // The backslash of "D:\" is stored as a blank. In this table the label is treated the same
    // way, so "Data\Old" becomes "Data Old".
    EXPECT_EQ(deleted[0][0], QString("D: "));
    EXPECT_EQ(deleted[0][1], QString("Data Old"));
    EXPECT_EQ(deleted[0][2], QString("5368709120"));
    EXPECT_EQ(deleted[0][3], QString("5368709119"));

    const std::vector<DeletedDataRow> freeRows = store.SelectDeletedData("Free1");
    ASSERT_EQ(freeRows.size(), 1u);
    // The reader leaves the drive letter empty although the table holds one, as the raw query
    // above has shown.
    EXPECT_TRUE(freeRows[0].DriveLetter.isEmpty());
    EXPECT_EQ(freeRows[0].DriveLabel, "Data Old");
    EXPECT_EQ(freeRows[0].TotalUnusedSpace, "5368709120");
    EXPECT_EQ(freeRows[0].ErasedUnusedSpace, "5368709119");
    EXPECT_EQ(freeRows[0].Status, "Completed");

    const std::vector<VolumeDataRow> volumes = store.SelectEraseVolume("Free1");
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].DriveLetter, "E: ");
    // A volume label keeps its backslash; here only the drive letter has its backslash turned into
    // a blank.
    EXPECT_EQ(volumes[0].DriveLabel, "Vol\\Label");
    EXPECT_EQ(volumes[0].FileSystem, "ext4");
    EXPECT_EQ(volumes[0].FileStartTime, "s");
    EXPECT_EQ(volumes[0].FileEndTime, "e");
    EXPECT_EQ(volumes[0].TotalSector, "10485760");
    EXPECT_EQ(volumes[0].TotalErasedSector, "10485760");
}

// A volume label or an error reason is any bytes: what is not UTF-8 is stored as "\xNN" (never
// as U+FFFD), and an ordinary text is stored as it is, in the row and in the cloud document.
TEST_F(StoreTest, LabelsAndReasonsThatAreNotUtf8AreStoredAsEscapes)
{
    using platform::names::fromBytes;
    // fromBytes keeps a byte that is not UTF-8 as a character of its own, 0xff as U+DCFF, so it is
    // still known when the record is written and can become "\xff".
    const struct
    {
        QString text;       // as the program holds it
        QString stored;     // as the records hold it
        // The order matters: were the escapes made first, turning backslashes into blanks would
        // also break up the "\xff" just written.
        QString storedFreeSpace;   // a free-space label: its backslashes become blanks first
    } cases[] = {
        {fromBytes("USB\xff\xfeKEY (F:)"), QStringLiteral("USB\\xff\\xfeKEY (F:)"),
         QStringLiteral("USB\\xff\\xfeKEY (F:)")},
        {fromBytes("Daten \xc3\xa4 (G:)"), QStringLiteral("Daten \u00e4 (G:)"),
         QStringLiteral("Daten \u00e4 (G:)")},
        {QStringLiteral("Vol\\Label"), QStringLiteral("Vol\\Label"), QStringLiteral("Vol Label")},
    };
    startRun(QStringLiteral("Run1"), 3, 1);
    // Numbers the file names, so the error text of each case can be looked up by its own row.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QString id = QStringLiteral("Run1");
        const QString reason = QStringLiteral("Cannot open ") + c.text + QStringLiteral(": Permission denied");
        ASSERT_TRUE(store.InsertEraseVolume(id, "E:", "Failed", "s", "e", c.text, "ext4", "8", "0"));
        ASSERT_TRUE(store.InsertDeletedData(id, "F:", c.text, 8, 0, "Failed", "s", "e"));
        ASSERT_TRUE(store.InsertFileData(id, QStringLiteral("f%1").arg(n), QStringLiteral("/f%1").arg(n),
                                         "Failed", "s", "e", 1, reason));
        const QString where = QStringLiteral(" WHERE `DriveLabel` = ");
        EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellEraseVolume`") + where
                             + raw->literal(c.stored)),
                  1);
        EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellDeletedData`") + where
                             + raw->literal(c.storedFreeSpace)),
                  1);
        EXPECT_EQ(raw->value(QStringLiteral("SELECT `Error` FROM `VantrellFileData` WHERE `FileName` = 'f%1'").arg(n)),
                  QStringLiteral("Cannot open ") + c.stored + QStringLiteral(": Permission denied"));
        // The cloud documents carry the same text.
        EXPECT_EQ(QString::fromStdString(
                      CloudDocuments::EraseVolumeToJson("E", "2", "s", "e", 1, c.text, "ext4", "8", "0")["DriveLabel"]
                          .asString()),
                  c.stored);
        // The document of a free-space run keeps the backslash of "Vol\Label", while its table row
        // has a blank there. Only the escapes are the same in both.
        EXPECT_EQ(QString::fromStdString(
                      CloudDocuments::DeletedDataToJson("F", c.text, 8, 0, "2", "s", "e", 1)["DriveLabel"].asString()),
                  c.text.contains(QChar(0xDCFF)) ? c.stored : c.text);
        ++n;
    }
    // U+FFFD is what a lossy decoding puts in place of a bad byte, so finding it in a label would
    // mean that the original byte is lost.
    const QString replacement = raw->literal(QString(QChar(0xFFFD)));
    for (const char* table : {"VantrellEraseVolume", "VantrellDeletedData"})
        EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE LOCATE(%2, `DriveLabel`) > 0")
                                 .arg(QLatin1String(table), replacement)),
                  0);
}

// Uses the overloads that take a record instead of single values. The process record serves twice:
// inserted at the start, then completed and passed to the update. Fields not set here must have
// usable defaults, as the failed count does, which reads back as "0 ".
TEST_F(StoreTest, RunRecordsGoThroughTheSameWriters)
{
    ProcessRecord p;
    p.strProcessId = "Local77";
    p.strProcessStartTime = "January 02, 2027  08:00:00";
    p.nProcessType = 2;
    p.nErasureType = 1;
    ASSERT_TRUE(store.InsertProcessInfo(p));
    FileEraseRecord f;
    f.strProcessId = p.strProcessId;
    f.strFileName = "a.bin";
    f.strFilePath = "/data/a.bin";
    f.strStatus = "Completed";
    f.llFileSize = 4096;
    ASSERT_TRUE(store.InsertFileData(f));
    DeletedDataRecord d;
    d.strProcessId = p.strProcessId;
    d.strDriveLetter = "C:\\";
    d.llTotalUnusedSpace = 7;
    ASSERT_TRUE(store.InsertDeletedData(d));
    VolumeEraseRecord v;
    v.strProcessId = p.strProcessId;
    v.strDriveLetter = "F";
    v.strFileSystem = "vfat";
    ASSERT_TRUE(store.InsertEraseVolume(v));
    p.nTotalFiles = 3;
    p.nSuccesfullyErased = 3;
    p.strProcessEndTime = "January 02, 2027  08:01:00";
    p.strStatus = "Completed";
    p.nSendData = 0;
    ASSERT_TRUE(store.UpdateProcessInfo(p));

    EXPECT_EQ(store.SelectFileData("Local77").at(0).FilePath, "/data/a.bin");
    EXPECT_EQ(store.SelectDeletedData("Local77").at(0).TotalUnusedSpace, "7");
    EXPECT_EQ(store.SelectEraseVolume("Local77").at(0).FileSystem, "vfat");
    const ProcessInfoRow last = store.SelectProcessInfo("Local77").back();
    EXPECT_EQ(last.TotalFiles, "3 ");
    EXPECT_EQ(last.FailedToErase, "0 ");
    EXPECT_EQ(last.ProcessEndTime, "January 02, 2027  08:01:00");
    EXPECT_EQ(last.SendData, "0");
}

TEST_F(StoreTest, DateQueryComparesCalendarDatesAndFiltersByType)
{
    struct Run { const char* id; const char* start; int type; };
    // R1 and R2 lie at the two ends of one day, and R3 and R4 are just outside it. R5 and R6 are
    // not in the stored date form, so no query returns them. Compared as plain text, the dates
    // would not sort by calendar.
    const Run runs[] = {
        {"R1", "December 17, 2026  00:00:01", 0}, {"R2", "December 17, 2026  23:59:59", 3},
        {"R3", "December 18, 2026  00:00:00", 3}, {"R4", "December 16, 2026  23:59:59", 1},
        {"R5", "17 December 2026 10:00", 3},      {"R6", "Dezember 17, 2026  10:00:00", 3},
        {"R7", "December 05, 2026  10:00:00", 2},
    };
    for (const Run& r : runs)
        startRun(r.id, r.type, 1, r.start);

    // Sorts the IDs, since the tests do not depend on the order of the rows. It also checks that
    // these rows have no label, unlike those of SelectProcessInfo.
    auto ids = [](const std::vector<ProcessInfoRow>& rows) {
        QStringList out;
        for (const ProcessInfoRow& r : rows) {
            EXPECT_TRUE(r.Label.isEmpty());
            EXPECT_FALSE(r.ProcessStartTime.isEmpty());
            EXPECT_EQ(r.SendData, "1");
            out << r.ProcessID;
        }
        out.sort();
        return out;
    };
    EXPECT_EQ(ids(store.SelectProcessesByDate("December 17,2026", "December 17,2026", 0)),
              QStringList({"R1", "R2"}));
    // The filter is the stored type plus one, with 0 standing for all types: 4 finds type 3, so R2
    // is left and R1 of type 0 drops out.
    EXPECT_EQ(ids(store.SelectProcessesByDate("December 17,2026", "December 17,2026", 4)),
              QStringList({"R2"}));
    EXPECT_EQ(ids(store.SelectProcessesByDate("December 17,2026", "December 17,2026", 1)),
              QStringList({"R1"}));
    EXPECT_EQ(ids(store.SelectProcessesByDate("December 01,2026", "December 31,2026", 0)),
              QStringList({"R1", "R2", "R3", "R4", "R7"}));
    EXPECT_EQ(ids(store.SelectProcessesByDate("December 01,2026", "December 31,2026", 3)),
              QStringList({"R7"}));
    EXPECT_EQ(ids(store.SelectProcessesByDate("December 01,2026", "December 31,2026", 2)),
              QStringList({"R4"}));
    // The kept list holds only the last query's result, here R4 alone.
    EXPECT_EQ(store.processInfoRows().size(), 1u);
}

TEST_F(StoreTest, RekeyMovesTheRunToTheCloudIdWithoutLeadingWhiteSpace)
{
    const QString local = QStringLiteral("Local3");
    startRun(local);
    UserDataRecord u;
    u.strProcessId = local;
    ASSERT_TRUE(store.InsertUserData(u));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store.InsertFileData(local, QString::number(i), "/p", "Completed", "s", "e", i, {}));
    ASSERT_TRUE(store.InsertDeletedData(local, "C:\\", "", 1, 1, "Completed", "s", "e"));
    // Sets SendData to 0, so the 1 found after the re-keying must come from the re-keying itself.
    ASSERT_TRUE(store.UpdateProcessInfo(local, 3, 3, 0, "e", "Completed", 0));

    // The leading blanks, tab and line break are cut and the run becomes 8812. Its free-space row
    // keeps Local3, which then has no run row, so the foreign key cannot be checked during the
    // move.
    ASSERT_TRUE(store.RekeyFileRecords(local, QStringLiteral(" \t\r\n  8812")))
        << store.GetErrorText().toStdString();

    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = '8812' AND `SendData` = 1"), 1);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellUserData` WHERE `ProcessID` = '8812'"), 1);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellFileData` WHERE `ProcessID` = '8812'"), 3);
    // The other detail tables are not the operation's and stay as they were.
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellDeletedData` WHERE `ProcessID` = 'Local3'"), 1);
    EXPECT_EQ(store.SelectFileData("8812").size(), 3u);
    EXPECT_TRUE(notices.shown().empty());
    // Foreign key checks are on again for the connection: a row of no run is refused.
    EXPECT_FALSE(store.InsertFileData("NoSuchRun", "x", "/x", "Completed", "s", "e", 1, {}));
}

TEST_F(StoreTest, RekeyOfARunWithoutDetailRowsMovesProcessAndUserData)
{
    startRun("Local4");
    UserDataRecord u;
    u.strProcessId = "Local4";
    ASSERT_TRUE(store.InsertUserData(u));
    // There are no volume rows to move. An update that touches none of them must not count as a
    // failure, or a run without details could not be re-keyed.
    EXPECT_TRUE(store.RekeyVolumeRecords("Local4", "9001"));
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = '9001'"), 1);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellUserData` WHERE `ProcessID` = '9001'"), 1);
    EXPECT_TRUE(notices.shown().empty());
}

TEST_F(StoreTest, RekeyThatFailsHalfwayLeavesEveryRowUnderTheOldId)
{
    const QString local = QStringLiteral("Local8");
    startRun(local);
    UserDataRecord u;
    u.strProcessId = local;
    ASSERT_TRUE(store.InsertUserData(u));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(store.InsertEraseVolume(local, "E", "Completed", "s", "e", "", "ext4", "1", "1"));
    // The cloud ID is already taken in the user-data table only: the ProcessInfo and the
    // volume rows move first, then the user-data row is refused.
    ASSERT_TRUE(raw->exec("INSERT INTO `VantrellUserData` (`ProcessID`) VALUES ('7777')"));

    // The moves form one unit: the refusal at the last table also takes back the run row and the
    // four volume rows moved before it.
    EXPECT_FALSE(store.RekeyVolumeRecords(local, "7777"));

    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = 'Local8' AND `SendData` = 1"), 1);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = '7777'"), 0);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellEraseVolume` WHERE `ProcessID` = 'Local8'"), 4);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellEraseVolume` WHERE `ProcessID` = '7777'"), 0);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellUserData` WHERE `ProcessID` = 'Local8'"), 1);
    const auto shown = notices.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].operation, "RekeyVolumeRecords");
    EXPECT_TRUE(shown[0].text.contains("Duplicate", Qt::CaseInsensitive)) << shown[0].text.toStdString();
    EXPECT_NE(store.lastQueryResult(), 0);
    // The text is still that of the refused statement; undoing the earlier steps must not replace
    // it.
    EXPECT_EQ(store.GetErrorText(), shown[0].serverError);
    // The connection is usable and checks foreign keys again.
    EXPECT_FALSE(store.InsertFileData("NoSuchRun", "x", "/x", "Completed", "s", "e", 1, {}));
    EXPECT_TRUE(store.InsertFileData(local, "x", "/x", "Completed", "s", "e", 1, {}));
}

TEST_F(StoreTest, RekeyOfAnUnknownRunFailsAndChangesNothing)
{
    startRun("Local15");
    // No run row carries Local16, and that makes it a failure. The number of changed rows alone
    // cannot decide this, because an update to the same value, as in the last check of this test,
    // may change none.
    EXPECT_FALSE(store.RekeyFileRecords("Local16", "9100"));
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = 'Local15'"), 1);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = '9100'"), 0);
    ASSERT_EQ(notices.shown().size(), 1u);
    EXPECT_TRUE(notices.shown()[0].text.contains("Local16"));
    // Re-keying to the same ID is not a failure.
    EXPECT_TRUE(store.RekeyFileRecords("Local15", "  Local15"));
}

TEST_F(StoreTest, DigitalSignatureUpdateTrimsTheIdAndSetsBothColumns)
{
    startRun("Local10");
    UserDataRecord u;
    u.strProcessId = "Local10";
    ASSERT_TRUE(store.InsertUserData(u));
    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    // 900 characters, so the column must take a long signature whole; a cut one would differ when
    // read back.
    const QString b64 = QString(900, QLatin1Char('Q'));
    EXPECT_TRUE(store.UpdateDigitalSignature(md5, "\n  Local10", b64));
    const auto rows = store.SelectUserData("Local10");
    ASSERT_EQ(rows.size(), 15u);
    // The last row carries both signature columns, so it is enough to look at that one.
    EXPECT_EQ(rows.back().DigitalSignature, md5);
    EXPECT_EQ(rows.back().DigitalSignatureBase64, b64);
}

TEST_F(StoreTest, FailuresShowTheirOwnMessages)
{
    startRun("Local11");
    // Drops whatever the preparation reported, so the counts below belong to the three failures of
    // this test.
    notices.clear();

    // A second ProcessInfo row of the same run: the fixed configuration message.
    EXPECT_FALSE(store.InsertProcessInfo("Local11", 0, 0, 0, "s", "", 2, 1, "", 1));
    // A second user-data row: refused, nothing shown, only logged.
    UserDataRecord u;
    u.strProcessId = "Local11";
    ASSERT_TRUE(store.InsertUserData(u));
    EXPECT_FALSE(store.InsertUserData(u));
    // A file row of no run: the server's own text.
    EXPECT_FALSE(store.InsertFileData("NoRun", "f", "/f", "Completed", "s", "e", 1, {}));

    const auto shown = notices.shown();
    // Three failures give three log entries but two messages, because the second user-data row is
    // only logged.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Invalid Database Configuration");
    EXPECT_EQ(shown[0].text, "Database configuration is not valid. Erasure details will not be "
                             "saved in the database.\nErasure report will not be generated.");
    EXPECT_EQ(shown[0].icon, 692);
    EXPECT_EQ(shown[0].layout, 401);
    EXPECT_EQ(shown[1].operation, "InsertFileData");
    EXPECT_TRUE(shown[1].caption.isEmpty());
    // A failed file row passes on the server's own words, while a failed run row gets the fixed
    // text checked above.
    EXPECT_EQ(shown[1].text, shown[1].serverError);
    EXPECT_TRUE(shown[1].text.contains("foreign key", Qt::CaseInsensitive)) << shown[1].text.toStdString();
    EXPECT_EQ(notices.logged().size(), 3u);
}

TEST_F(StoreTest, DuringARunOnlyTheFirstFailureIsShown)
{
    startRun("Local14");
    store.beginRun();
    // Five refused rows and the failed update after them make six failures: each is logged, but
    // only the first is shown.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(store.InsertFileData("NoRun", "f", "/f", "Completed", "s", "e", i, {}));
    // An end time longer than its column.
    EXPECT_FALSE(store.UpdateProcessInfo("Local14", 1, 1, 0, QString(60, 'e'), "Completed", 0));
    EXPECT_EQ(notices.shown().size(), 1u);
    EXPECT_EQ(notices.logged().size(), 6u);

    // The next run shows its first failure again.
    store.beginRun();
    EXPECT_FALSE(store.InsertFileData("NoRun", "f", "/f", "Completed", "s", "e", 9, {}));
    // The count runs on over the whole test: one message from the first run and one from the
    // second.
    EXPECT_EQ(notices.shown().size(), 2u);
    store.endRun();

    // Outside a run every failure is shown.
    EXPECT_FALSE(store.InsertFileData("NoRun", "f", "/f", "Completed", "s", "e", 9, {}));
    EXPECT_FALSE(store.InsertFileData("NoRun", "f", "/f", "Completed", "s", "e", 9, {}));
    // After endRun the limit is gone, so the two failures add two messages to the earlier two.
    EXPECT_EQ(notices.shown().size(), 4u);
}

TEST_F(StoreTest, ValueLongerThanItsColumnIsRefusedAndReported)
{
    startRun("Local12");
    notices.clear();
    // 256 characters are one too many for the column. A server that is not in strict mode would
    // cut the name and report success, and the record would then name a file that never existed.
    EXPECT_FALSE(store.InsertFileData("Local12", QString(256, QLatin1Char('n')), "/p", "Completed",
                                      "s", "e", 1, {}));
    EXPECT_EQ(notices.shown().size(), 1u);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellFileData`"), 0);
}

TEST_F(StoreTest, FileBatchStoresEveryRowAndSurvivesOneBadRow)
{
    startRun("Local13");
    std::vector<FileEraseRecord> batch;
    for (int i = 0; i < 1000; ++i) {
        FileEraseRecord f;
        f.strProcessId = "Local13";
        // Each name ends in a backslash, which would escape the closing quote if it were pasted
        // into the statement as it is. With the number in front, all names differ.
        f.strFileName = QStringLiteral("f%1 'é😀\\").arg(i);
        f.strFilePath = QStringLiteral("/d/%1").arg(i);
        f.strStatus = "Completed";
        f.llFileSize = int64_t(i) << 20;
        batch.push_back(f);
    }
    ASSERT_TRUE(store.InsertFileDataBatch(batch)) << store.GetErrorText().toStdString();
    const auto rows = store.SelectFileData("Local13");
    ASSERT_EQ(rows.size(), 1000u);
    // Counting different names shows that no row was stored twice in place of another.
    EXPECT_EQ(raw->count("SELECT COUNT(DISTINCT `FileName`) FROM `VantrellFileData`"), 1000);
    EXPECT_EQ(raw->value("SELECT `FileSize` FROM `VantrellFileData` WHERE `FilePath` = '/d/999'"),
              QString::number(int64_t(999) << 20));

    // One row of the next batch is too long for its column: the other rows are still stored.
    std::vector<FileEraseRecord> second(batch.begin(), batch.begin() + 10);
    // The suffix tells these copies from the first batch, whose names and sizes they share.
    for (FileEraseRecord& f : second)
        f.strFilePath += QStringLiteral("/second");
    second[4].strFileName = QString(300, QLatin1Char('n'));
    notices.clear();
    // False here means that at least one row failed, not that nothing was stored. Sending the
    // whole batch again would store the nine other rows twice.
    EXPECT_FALSE(store.InsertFileDataBatch(second));
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellFileData` WHERE `FilePath` LIKE '%/second'"), 9);
    EXPECT_EQ(notices.shown().size(), 1u);
}

// Takes away the fixture's handlers, so the store falls back on the program's message box, whose
// requests are caught by a presenter.
TEST_F(StoreTest, WithoutHandlersFailuresGoToTheProgramMessageBox)
{
    testsupport::ScratchHome home;
    std::vector<MessageRequest> requests;
    SetMessagePresenter([&](const MessageRequest& r) {
        requests.push_back(r);
        return int(IDOK);
    });
    store.setNoticeHandler(nullptr);
    store.setLogHandler(nullptr);
    theApp().m_strAppTitle = QStringLiteral("Vantrell File Eraser");

    EXPECT_FALSE(store.InsertFileData("NoRun", "f", "/f", "Completed", "s", "e", 1, {}));
    // A user ID of 300 characters is refused as too long, which gives a second message with
    // another icon.
    EXPECT_FALSE(store.InsertUserInfo(QString(300, QLatin1Char('u')), QString()));
    // Removed before the assertions: the presenter refers to a local vector, and a failed ASSERT
    // leaves the function at once.
    SetMessagePresenter(nullptr);

    ASSERT_EQ(requests.size(), 2u);
    // The store's notice has no caption of its own for this failure, so the program title set
    // above takes its place.
    EXPECT_EQ(requests[0].caption, "Vantrell File Eraser");
    EXPECT_TRUE(requests[0].detailText.isEmpty());
    EXPECT_TRUE(requests[0].mainText.contains("foreign key", Qt::CaseInsensitive));
    EXPECT_EQ(requests[0].iconId, 692);
    EXPECT_EQ(requests[0].layout, 401);
    EXPECT_EQ(requests[1].iconId, int(MB_ICON_WARNING));
    EXPECT_EQ(requests[1].layout, 401);
}
