// The free space of a real loop volume erased the way the free-space page queues it, run by the
// run controller, recorded in the real MariaDB and read back as a report: every figure of the
// CSV, XML and HTML report is what the run really did (checked against the raw image, the clock
// and the volume), and the deleted files' data is gone from the raw image.

#include "app/EraseJobTarget.h"
#include "app/Drives.h"
#include "app/EraseJobList.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "engine/ErasureWorker.h"
#include "engine/RunController.h"
#include "engine/VolumeOperations.h"
#include "engine/freespace_support.h"
#include "platform/Registry.h"
#include "records/DatabaseRunRecorder.h"
#include "records/database_fixture.h"
#include "reports/CsvReport.h"
#include "reports/HtmlPreview.h"
#include "reports/ReportData.h"
#include "reports/XmlReport.h"
#include "support/AppRunSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

// Defined at global scope because Q_INIT_RESOURCE declares an external function that has to be
// found there; expanded inside the unnamed namespace below, it would not link.
static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

// GoogleTest finds a PrintTo by argument-dependent lookup, so it has to live in the namespace
// QString itself is in, which these macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace freespacetest;
namespace reg = platform::registry;

// The marker is written, searched for and turned back into bytes in this one unit; with different
// sizes the block counts taken before and after the run could not be compared.
constexpr int kBlock = 4096;

// How the run of a case ends.
enum class Ending { Completed, Stopped, Failed };

// The algorithm and verification numbers go into the app's settings in SetUp and are expected back
// from the store, and by name from the reports.
struct Case
{
    const char* name;
    int algorithm;
    int verification;
    Ending ending;
    // Read only for a completed run; the other two endings are not measured by the fill's byte.
    uint8_t lastPassByte;   // what the algorithm's last pass leaves in every block it filled
};

// RCMP TSSIT OPS-II (0x00 0x01 0x00 0x01) leaves a byte no other writer of the volume uses.
const Case kCases[] = {
    {"Completed", 15, 2, Ending::Completed, 0x01},
    {"Stopped", 0, 0, Ending::Stopped, 0x00},
    {"Failed", 0, 1, Ending::Failed, 0x00},
};

// Without this, GoogleTest would describe a failing parameter by the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Blocks of the image whose every byte is `value`.
int64_t blocksFilledWith(const QByteArray& image, uint8_t value)
{
    int64_t n = 0;
    // Only whole blocks counted from the start of the image are looked at: an empty image gives 0,
    // and a shorter tail is ignored. The inner loop leaves a block at its first differing byte.
    for (qsizetype at = 0; at + kBlock <= image.size(); at += kBlock) {
        const char* p = image.constData() + at;
        bool all = true;
        for (int i = 0; i < kBlock && all; ++i)
            all = uint8_t(p[i]) == value;
        n += all ? 1 : 0;
    }
    return n;
}

QDateTime parseRunTime(const QString& text)
{
    // The C locale keeps the month names English whatever the machine's locale, and the two blanks
    // before the hour belong to the format, as in "March 07, 2024  09:07:00". Text that does not
    // match gives an invalid QDateTime, which the caller has to check.
    return QLocale::c().toDateTime(text, QStringLiteral("MMMM dd, yyyy  hh:mm:ss"));
}

class FreeSpaceReport : public dbtest::StoreTest, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        dbtest::StoreTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns only from that function, so it
        // has to be asked for here before the rest relies on the store.
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        reg::resetForTests();
        // The app object outlives a single case, so the settings the report is checked against are
        // set afresh here, and the erase list is emptied both here and in TearDown.
        CVantrellFileEraserApp& app = theApp();
        app.m_nLanguage = 0;
        app.m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
        app.m_bCloudSession = false;
        app.m_nProcessMode = 1;
        app.CurrentMode = EraseMode::FreeSpace;
        app.m_nAlgorithm = GetParam().algorithm;
        app.m_nVerification = GetParam().verification;
        app.m_strComputerName = QStringLiteral("ledger-01");
        app.m_strErasurePersonName = QStringLiteral("Anna M\u00fcller");
        app.m_strErasurePersonDept = QStringLiteral("Payroll");
        // Markup characters here, a comma and quotation marks in the department below: each would
        // break a writer that does not escape, and both texts are compared again after parsing or
        // in their escaped form.
        app.m_strValidatorPersonName = QStringLiteral("Jo <QA> & Sons");
        app.m_strValidatorPersonDept = QStringLiteral("Audit, \"Internal\"");
        app.m_strLogFolder = home.path() + QStringLiteral("/log/");
        app.FreeEraseItemList();
        // The recorder wants shared ownership, but the store is owned elsewhere; the empty deleter
        // keeps the last shared_ptr from destroying it.
        storePtr = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
    }

    // GoogleTest calls this after a skipped or failed SetUp too, so it has to cope with an image
    // that was never made and a pool path that is still empty.
    void TearDown() override
    {
        // The pool stands at "0" only between the two writes in buildMarkedVolume. An assertion
        // that fails between them returns early, and the saved size is put back here while the
        // image still exists.
        if (image && !pool.isEmpty() && readTunable(pool) == "0")
            writeTunable(pool, poolSize);
        image.reset();
        theApp().FreeEraseItemList();
        reg::resetForTests();
        dbtest::StoreTest::TearDown();
    }

    // A mounted ext4 volume labelled PAYROLL whose every free block, the reserved pool's too,
    // holds the data of deleted files.
    void buildMarkedVolume()
    {
        // 64 << 20 is 67,108,864 bytes, or 16,384 blocks of kBlock: small enough to fill and to
        // read back whole several times.
        image = std::make_unique<testsupport::LoopVolume>(64LL << 20);
        ASSERT_TRUE(image->attach());
        ASSERT_TRUE(image->mkfs(image->device(), QStringLiteral("PAYROLL")));
        ASSERT_TRUE(image->mount(image->device()));
        pool = poolTunable(image->device());
        // Saved before the pool is set to zero, since this value is what both the write further
        // down and TearDown restore.
        poolSize = readTunable(pool);
        ASSERT_FALSE(poolSize.isEmpty());
        // ext4 holds these blocks back from ordinary writes; with the pool at zero the marker
        // files can take them as well. The size is restored before the run, which then meets the
        // volume in its usual state.
        ASSERT_TRUE(writeTunable(pool, "0"));
        marker = uniqueMarker();
        fillWithMarker(image->mountPoint(), marker, kBlock);
        ASSERT_TRUE(writeTunable(pool, poolSize));
        // Removing a file frees its blocks without overwriting them, which is what leaves the
        // marker in free space. The name list is complete before the first removal, and
        // directories are not in it.
        for (const QString& name : QDir(image->mountPoint()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(image->mountPoint() + QLatin1Char('/') + name));
        ::sync();
        // The baseline for the stopped case, which later subtracts the marked blocks that are left
        // from this count.
        markedBefore = blocksHolding(image->readImageUncached(), marker, kBlock);
        // Guards against an empty proof: with hardly any marked blocks, "none left" would say
        // nothing about the erasure. With 60,000,000 bytes free, more than 54,000,000 have to be
        // marked, so at least 13,184 blocks.
        ASSERT_GT(int64_t(markedBefore) * kBlock, freeBytes(image->mountPoint()) * 9 / 10);
    }

    // A volume mounted read-only: its free space cannot be filled.
    void buildReadOnlyVolume()
    {
        image = std::make_unique<testsupport::LoopVolume>(64LL << 20);
        ASSERT_TRUE(image->attach());
        ASSERT_TRUE(image->mkfs(image->device(), QStringLiteral("PAYROLL")));
        // Nothing is marked on this volume, so markedBefore stays 0 and the pool path stays empty,
        // which makes TearDown leave the tunable alone. The label is the same because the report's
        // volume name is checked for every ending.
        ASSERT_TRUE(image->mount(image->device(), {QStringLiteral("-o"), QStringLiteral("ro")}));
    }

    testsupport::ScratchHome home;
    std::shared_ptr<ErasureDatabase> storePtr;
    std::unique_ptr<testsupport::LoopVolume> image;
    QString pool;
    QByteArray poolSize;
    QByteArray marker;
    int markedBefore = 0;
};

TEST_P(FreeSpaceReport, ReportHoldsWhatTheRunDid)
{
    const Case c = GetParam();
    // A failed ASSERT in a helper returns only from the helper; the wrapper makes it end the test
    // as well, so the run never starts on a half-built volume.
    if (c.ending == Ending::Failed)
        ASSERT_NO_FATAL_FAILURE(buildReadOnlyVolume());
    else
        ASSERT_NO_FATAL_FAILURE(buildMarkedVolume());
    CVantrellFileEraserApp& app = theApp();

    // Queued as the free-space page queues a ticked volume: by its drive root.
    app.EnumerateDrives();
    // The letter comes with its colon, hence the size of 2, and the backslash added below makes it
    // a drive root. Drives are enumerated first because the volume has only just been mounted.
    const QString letter = GetDriveFromPath(image->mountPoint());
    ASSERT_EQ(letter.size(), 2) << image->mountPoint().toStdString();
    const QString driveRoot = letter + QLatin1Char('\\');
    ASSERT_EQ(MountPointOfDrive(driveRoot), image->mountPoint());
    // Taken after the marker files are gone and before the run writes anything; the result line,
    // the store and the reports all have to show this same number.
    const int64_t freeAtQueue = freeBytes(image->mountPoint());
    AddEraseItem(app.JobTarget(), LanguageTexts::ofLangId(app.m_wUiLangId).text(ids::kEraseDeletedData), 0, driveRoot,
                 GetDiskSpace(driveRoot, false), EraseKindFreeSpace);

    // The report's times have whole seconds, so a start at 10:00:05.7 reads back as 10:00:05.
    // Without the second taken off, a clock reading of 10:00:05.6 here would seem to lie after the
    // start.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    DatabaseRunRecorder recorder(storePtr, {});
    RunController run;
    run.setProgressInterval(0);     // every record: the stop comes on the third of the fill
    std::vector<ResultRecordPtr> lines;
    int64_t progressBytes = 0;
    int volumeProgress = 0;
    // Connected before start() so that no record is missed. With the run as context object the
    // lambdas execute in its thread, so the local variables they capture need no lock.
    QObject::connect(&run, &RunController::resultLine, &run,
                     [&](ResultRecordPtr r) { lines.push_back(r); });
    QObject::connect(&run, &RunController::progress, &run, [&](ProgressRecordPtr r) {
        if (r->strCurrentPath != driveRoot)
            return;   // the run's opening record
        progressBytes = std::max(progressBytes, r->llBytesDone);
        // The counter moves only in the stopped case, and comparing with exactly 3 asks for the
        // stop once however many records follow.
        if (c.ending == Ending::Stopped && ++volumeProgress == 3)
            run.requestStop();
    });
    QSignalSpy finished(&run, &RunController::finished);
    run.start(ErasureWorker::JobsFrom(theApp().EraseList()), testsupport::appRunSettings(theApp()), recorder,
              VolumeOperations::fromApp(theApp()));
    // wait() runs an event loop, which also delivers the queued result and progress signals, and
    // gives up after ten minutes (600,000 ms).
    ASSERT_TRUE(finished.wait(600000)) << "the run did not end";
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QString id = run.worker()->processId();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(recorder.recordReport().state, RunRecorder::RecordReport::State::Complete);
    for (const auto& n : notices.shown())
        ADD_FAILURE() << "store refused a row: " << n.serverError.toStdString();

    // What the summary page shows of the item: the fill's own count.
    ASSERT_EQ(lines.size(), 1u);
    const ResultRecord& line = *lines.front();
    // This one word is expected in the result line, the store and all three reports; a stopped run
    // is called "Aborted" there.
    const QString statusWord = c.ending == Ending::Completed ? QStringLiteral("Completed")
                               : c.ending == Ending::Stopped ? QStringLiteral("Aborted")
                                                             : QStringLiteral("Failed");
    EXPECT_EQ(line.strStatus, statusWord);
    EXPECT_EQ(line.llFirst, freeAtQueue);
    const int64_t filled = line.llSecond;

    // What the raw image says was written (read past every cache, the volume taken down).
    int64_t writtenByImage = 0;
    int markedLeft = 0;
    if (c.ending != Ending::Failed) {
        // Unmounting and detaching first brings the data still held in memory to the image file,
        // so the raw read sees the final state.
        ASSERT_TRUE(image->unmount());
        ASSERT_TRUE(image->detach());
        const QByteArray bytes = image->readImageUncached();
        markedLeft = blocksHolding(bytes, marker, kBlock);
        if (c.ending == Ending::Completed) {
            EXPECT_EQ(markedLeft, 0) << "of " << markedBefore << " blocks of deleted data";
            writtenByImage = blocksFilledWith(bytes, c.lastPassByte) * kBlock;
        } else {
            EXPECT_GT(markedLeft, 0);
            // Zeros can also stand in blocks the fill never touched, so a stopped run is measured
            // by the marked blocks it destroyed: 16,000 before and 12,000 left means 4,000 blocks,
            // or 16,384,000 bytes.
            writtenByImage = int64_t(markedBefore - markedLeft) * kBlock;
        }
        // The fill's count is what reached the image (the folder's own blocks aside).
        EXPECT_NEAR(double(filled), double(writtenByImage), double(freeAtQueue) * 0.01)
            << "filled " << filled << ", image " << writtenByImage;
    }
    // With 50,000,000 bytes free, a completed fill has to reach 49,500,000, a stopped one has to
    // stay below 37,500,000, and a failed one has to report exactly 0.
    if (c.ending == Ending::Completed)
        EXPECT_GE(filled, freeAtQueue - freeAtQueue / 100);
    else if (c.ending == Ending::Stopped)
        EXPECT_LT(filled, freeAtQueue * 3 / 4);
    else
        EXPECT_EQ(filled, 0);

    // ---- the report, read back from the store ----
    ReportOptions options;
    options.language = 0;
    const ReportData data = LoadReportData(store, id, options);
    ASSERT_EQ(data.processType(), u"1");
    auto proc = [&](const char* label) {
        return data.processValue(QString::fromLatin1(label)).value_or(QStringLiteral("<none>"));
    };
    // The store keeps each count as its digits and one blank.
    auto count = [&](const char* label) { return proc(label).trimmed(); };
    auto user = [&](const char* label) {
        return data.userValue(QString::fromLatin1(label)).value_or(QStringLiteral("<none>"));
    };
    EXPECT_EQ(proc("ProcessID"), id);
    EXPECT_EQ(proc("Process Mode"), u"1");
    EXPECT_EQ(count("Total Files"), u"1");
    // The labels are keys and have to be spelled exactly as the store spells them. A stopped item
    // counts as failed, not as a third kind.
    EXPECT_EQ(count("Succesfull Erased"), c.ending == Ending::Completed ? u"1" : u"0");
    EXPECT_EQ(count("Failed To Erase"), c.ending == Ending::Completed ? u"0" : u"1");
    EXPECT_EQ(proc("Status"), statusWord);
    EXPECT_EQ(proc("Send Data"), u"0");
    const QDateTime started = parseRunTime(proc("ProcessStart Time"));
    const QDateTime ended = parseRunTime(proc("ProcessEnd Time"));
    ASSERT_TRUE(started.isValid()) << proc("ProcessStart Time").toStdString();
    ASSERT_TRUE(ended.isValid()) << proc("ProcessEnd Time").toStdString();
    EXPECT_LE(before, started);
    EXPECT_LE(started, ended);
    EXPECT_LE(ended, after);
    EXPECT_EQ(user("Wiping Algorithm"), QString::number(c.algorithm));
    EXPECT_EQ(user("Verification"), QString::number(c.verification));
    EXPECT_EQ(data.algorithmName, GetAlgorithmName(c.algorithm));
    EXPECT_EQ(data.verificationName, GetVerificationName(c.verification));
    EXPECT_EQ(user("Computer Name"), u"ledger-01");

    ASSERT_EQ(data.freeSpace.size(), 1u);
    const DeletedDataRow& row = data.freeSpace.front();
    // The volume is named by its display name: its label and its letter.
    EXPECT_EQ(row.DriveLabel, QStringLiteral("PAYROLL (") + letter + QLatin1Char(')'));
    EXPECT_EQ(row.TotalUnusedSpace, QString::number(freeAtQueue));
    // A completed fill erased the whole free space (no block of deleted data is left, above),
    // the blocks its folder took included; a fill that ended early erased what it wrote.
    const int64_t erasedFigure = c.ending == Ending::Completed ? freeAtQueue : filled;
    // If 49,800,000 of 50,000,000 free bytes were counted, a completed run reports 50,000,000; a
    // run stopped at 9,000,000 reports 9,000,000.
    EXPECT_EQ(row.ErasedUnusedSpace, QString::number(erasedFigure));
    EXPECT_EQ(row.Status, statusWord);

    // ---- the three writers on that data ----
    QTemporaryDir out;
    const QString csvPath = out.filePath(ReportFileName(data, QStringLiteral("csv")));
    EXPECT_TRUE(csvPath.endsWith(id + QStringLiteral("_Erase_Free_Space.csv")));
    {
        // The inner scope closes the file, and so flushes it, before the outside program opens it.
        QFile f(csvPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WriteCsvReport(data));
    }
    // Python's strict csv reader judges the quoting independently of the writer; it hands the rows
    // back as JSON, so no second CSV parser is needed here.
    QByteArray parsed;
    ASSERT_EQ(testsupport::runProgram(
                  QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import csv,json,sys\n"
                                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                  "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                   csvPath},
                  &parsed),
              0)
        << parsed.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(parsed).array();
    ASSERT_EQ(rows.size(), 2);
    const QJsonArray labels = rows[0].toArray();
    const QJsonArray values = rows[1].toArray();
    ASSERT_EQ(labels.size(), values.size());
    // Looks a value up by its column title, so the order of the columns does not matter; a missing
    // title is a failure of its own.
    auto cell = [&](const char* label) {
        for (qsizetype i = 0; i < labels.size(); ++i)
            if (labels[i].toString() == QLatin1String(label))
                return values[i].toString();
        ADD_FAILURE() << "no column " << label;
        return QString();
    };
    EXPECT_EQ(cell("Process Status"), statusWord);
    EXPECT_EQ(cell("Eraser Type"), u"Standard");
    EXPECT_EQ(cell("ProcessID"), id);
    // Compared with the stored text, trailing blank included, because the writer has to pass the
    // counts on unchanged.
    EXPECT_EQ(cell("Erase Free Space"), proc("Total Files"));
    EXPECT_EQ(cell("Succesfull Erased"), proc("Succesfull Erased"));
    EXPECT_EQ(cell("Failed To Erase"), proc("Failed To Erase"));
    EXPECT_EQ(cell("ProcessStart Time"), proc("ProcessStart Time"));
    EXPECT_EQ(cell("ProcessEnd Time"), proc("ProcessEnd Time"));
    EXPECT_EQ(cell("Wiping Algorithm"), GetAlgorithmName(c.algorithm));
    EXPECT_EQ(cell("Verification"), GetVerificationName(c.verification));
    EXPECT_EQ(cell("Validator Person"), u"Jo <QA> & Sons");
    EXPECT_EQ(cell("Department Address"), u"Audit, \"Internal\"");
    // In the per-volume columns "/ " stands before the value even when there is only one volume.
    EXPECT_EQ(cell("Volume Lable"), QStringLiteral("/ PAYROLL (") + letter + QLatin1Char(')'));
    EXPECT_EQ(cell("Total Free Space"), QStringLiteral("/ ") + QString::number(freeAtQueue));
    EXPECT_EQ(cell("Erased Free Space"), QStringLiteral("/ ") + QString::number(erasedFigure));
    EXPECT_EQ(cell("Erased Status"), QStringLiteral("/ ") + statusWord);

    // XML in English and Japanese: well-formed, and its leaves hold the same figures.
    for (int language : {0, 3}) {
        SCOPED_TRACE(language);
        // Only the copy changes language; the preview further down still needs the data as it was
        // loaded.
        ReportData localized = data;
        localized.language = language;
        const QByteArray xml = WriteXmlReport(localized);
        const QString xmlPath = out.filePath(QStringLiteral("r%1.xml").arg(language));
        {
            QFile f(xmlPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xml);
        }
        QByteArray lint;
        EXPECT_EQ(testsupport::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xmlPath}, &lint), 0)
            << lint.toStdString();
        // Keeps every text found under a name, so a figure written twice is noticed instead of
        // overwriting the first.
        QHash<QString, QStringList> leaves;
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement
                && reader.attributes().value(QStringLiteral("type")) == u"string") {
                // The name has to be taken before readElementText(), which moves the reader on to
                // the end tag. Were there a child element inside, that call would raise the error
                // checked after the loop.
                const QString name = reader.attributes().value(QStringLiteral("name")).toString();
                leaves[name] << reader.readElementText();
            }
        }
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        const bool ja = language == 3;
        auto leaf = [&](const char* english, const char* japanese) {
            const QStringList v = leaves.value(QString::fromUtf8(ja ? japanese : english));
            // Zero or several matches come back as, for example, "<0 values>", which no expected
            // figure equals.
            return v.size() == 1 ? v.front() : QStringLiteral("<%1 values>").arg(v.size());
        };
        // A stopped run keeps the English status label in every language.
        const bool japaneseLabel = ja && c.ending != Ending::Stopped;
        EXPECT_EQ(leaves.value(QString::fromUtf8(japaneseLabel ? "プロセス ステータス:" : "Process Status :")),
                  QStringList{statusWord});
        EXPECT_EQ(leaf("Report ID :", "レポート ID:"), id);
        EXPECT_EQ(leaf("Erase Free Space:", "空き領域を消去:"), proc("Total Files"));
        EXPECT_EQ(leaf("Successful:", "成功:"), proc("Succesfull Erased"));
        EXPECT_EQ(leaf("Failed:", "失敗した:"), proc("Failed To Erase"));
        EXPECT_EQ(leaf("Start Time:", "始まる時間:"), proc("ProcessStart Time"));
        EXPECT_EQ(leaf("End Time:", "終了時間:"), proc("ProcessEnd Time"));
        EXPECT_EQ(leaf("Method:", "方法:"), GetAlgorithmName(c.algorithm));
        EXPECT_EQ(leaf("Volume Lable:", "ボリュームラベル:"), QStringLiteral("PAYROLL (") + letter + QLatin1Char(')'));
        EXPECT_EQ(leaf("Total Free Space:", "合計空き容量:"), QString::number(freeAtQueue));
        EXPECT_EQ(leaf("Erased Free Space:", "消去された空き領域:"), QString::number(erasedFigure));
        EXPECT_EQ(leaf("ERased Status:", "ERased ステータス:"), statusWord);
    }

    // The preview page: every value escaped, the run's figures on it.
    const QString html = QString::fromUtf8(WriteHtmlPreview(data));
    // The enclosing brackets demand that the value is the whole text between two tags, not part of
    // a longer one.
    EXPECT_TRUE(html.contains(u'>' + id + u'<'));
    EXPECT_TRUE(html.contains(u'>' + statusWord + u'<'));
    EXPECT_TRUE(html.contains(u'>' + proc("ProcessStart Time") + u'<'));
    EXPECT_TRUE(html.contains(u'>' + proc("ProcessEnd Time") + u'<'));
    EXPECT_TRUE(html.contains(u'>' + GetAlgorithmName(c.algorithm) + u'<'));
    EXPECT_TRUE(html.contains(QStringLiteral(">Jo &lt;QA&gt; &amp; Sons<")));
    EXPECT_FALSE(html.contains(QStringLiteral("Jo <QA>")));
    // A run that did not complete is never coloured as one that did.
    const qsizetype statusAt = html.indexOf(u'>' + statusWord + u'<');
    ASSERT_GE(statusAt, 0);
    // Going back from the status text to the nearest "<td" cuts out just that cell's opening
    // markup, so green used elsewhere on the page does not count. The comparison works both ways:
    // a completed run has to have the class.
    const qsizetype cellStart = html.lastIndexOf(QStringLiteral("<td"), statusAt);
    EXPECT_EQ(html.mid(cellStart, statusAt - cellStart).contains(QStringLiteral("green-text")),
              c.ending == Ending::Completed)
        << html.mid(cellStart, statusAt - cellStart + 20).toStdString();
}

// The case name becomes the end of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Endings, FreeSpaceReport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
