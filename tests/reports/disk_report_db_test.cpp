// A real disk run over a loop device, recorded in the real MariaDB and read back as a report:
// the run's row in the volume table names the disk (model and device, serial number, size), and
// every report names it too, as outside tools read them: Python's csv module, xmllint, the HTML
// preview and pdftotext. The disk's data is gone from the image.

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "engine/ErasureWorker.h"
#include "engine/VolumeOperations.h"
#include "platform/Registry.h"
#include "records/DatabaseRunRecorder.h"
#include "records/database_fixture.h"
#include "reports/CsvReport.h"
#include "reports/HtmlPreview.h"
#include "reports/PdfReport.h"
#include "reports/ReportCertificate.h"
#include "reports/ReportData.h"
#include "reports/XmlReport.h"
#include "support/LoopVolume.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

static void initStringResources()
{
    // Stands at global scope because the macro's declaration would otherwise land in the unnamed
    // namespace and not match the resource's function.
    Q_INIT_RESOURCE(vantrell_resources);
}

// googletest finds PrintTo by the namespace of the argument's type, so the overload has to sit
// where QString does, also when Qt is built inside a namespace. It makes failed comparisons print
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

namespace reg = platform::registry;

// 16 × 1,048,576 = 16,777,216 bytes, a whole number of the 1 MiB blocks written below and of
// 512-byte sectors.
constexpr qint64 kDiskBytes = 16LL << 20;

// Returns the program's output as text and, if code is given, its exit code. A caller that passes
// no code has to judge by the output alone.
QString run(const QString& program, const QStringList& args, int* code = nullptr)
{
    QByteArray out;
    const int rc = testsupport::runProgram(program, args, &out, 120000);
    if (code)
        *code = rc;
    return QString::fromUtf8(out);
}

class DiskReport : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        dbtest::StoreTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        reg::resetForTests();
        theApp().m_bCloudSession = false;
        // The fixture owns the store; the empty deleter keeps the shared pointer from deleting it.
        storePtr = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
    }
    void TearDown() override
    {
        // Let go before the base fixture is torn down. After a skipped set-up the pointer is still
        // null and reset does nothing.
        image.reset();
        reg::resetForTests();
        dbtest::StoreTest::TearDown();
    }

    testsupport::ScratchHome home;
    std::unique_ptr<testsupport::LoopVolume> image;
    std::shared_ptr<ErasureDatabase> storePtr;
};

// Erases the disk once, then checks the stored row and each report format against the same
// expected texts: model with device, size and serial number. The reports are made from data loaded
// back from the store, so a value lost on the way in or out shows up here.
TEST_F(DiskReport, ADiskRunRecordsItsDiskAndEveryReportNamesIt)
{
    // ---- a loop "disk" full of a marker, erased by a disk run of the worker ----
    image = std::make_unique<testsupport::LoopVolume>(kDiskBytes, testsupport::LoopVolume::Fill::Zeros);
    const QByteArray marker("DISK-SECRET-4f1c");
    {
        QFile f(image->imagePath());
        // ReadWrite does not truncate, so the image is overwritten in place and keeps its size.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray block(1 << 20, 'x');
        // One marker every 4096 bytes gives 256 in a 1 MiB block and 4096 over the 16 blocks. The
        // bound keeps replace from writing past the end and making the block longer.
        for (qsizetype at = 0; at + marker.size() <= block.size(); at += 4096)
            block.replace(at, marker.size(), marker);
        for (qint64 i = 0; i < kDiskBytes / block.size(); ++i)
            ASSERT_EQ(f.write(block), block.size());
    }
    ASSERT_TRUE(image->attach());
    const std::vector<DiskInfo> disks = EnumeratePhysicalDisks(true);
    const DiskInfo* disk = nullptr;
    // The machine's own disks may be in the list too, so the loop device is picked by its path.
    // The pointer refers into disks, which must stay alive and unchanged while it is used.
    for (const DiskInfo& d : disks)
        if (d.strDevicePath == image->device())
            disk = &d;
    ASSERT_NE(disk, nullptr);
    const QString device = image->device();
    const QString model = disk->strModel.trimmed().isEmpty() ? QStringLiteral("Local Disk") : disk->strModel.trimmed();

    ErasureWorker::Job job;
    job.nKind = EraseKindDisk;
    job.strCaption = QStringLiteral("Erase Disk");
    job.nSize = disk->sizeInBytes();
    // The job carries no path, just the disk's number from this list; the same list is handed to
    // VolumeOperations below.
    job.byDisk = disk->byDisk;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::Disk;
    settings.nAlgorithm = 0;
    settings.nLanguage = 0;
    settings.nCloudDummyId = 1;
    std::atomic<int> stop{0};
    DatabaseRunRecorder recorder(storePtr, {});
    QString id;
    {
        ErasureWorker worker({job}, settings, recorder, stop);
        worker.setDeviceOperations(std::make_shared<VolumeOperations>(disks, &stop));
        worker.EraseThreadProc();
        EXPECT_EQ(worker.erasedCount(), 1);
        id = worker.processId();
    }
    ASSERT_FALSE(id.isEmpty());
    // Detached before the image is read, so the check sees the file after the device is done with
    // it.
    image->detach();
    EXPECT_FALSE(image->readImage().contains(marker)) << "the disk's data is still there";

    // ---- the row in the volume table ----
    const dbtest::Rows rows = raw->query(
        QStringLiteral("SELECT `DriveLabel`, `FileSystem`, `TotalSector`, `TotalErasedSector`, `Status` "
                       "FROM `VantrellEraseVolume` WHERE `ProcessID` = ") + raw->literal(id));
    ASSERT_EQ(rows.size(), 1u);
    // 16,777,216 / 512 = 32,768 sectors, expected both as the total and as the erased count.
    const QString sectors = QString::number(kDiskBytes / 512);
    // A disk run shares the volume table: the label column holds model and device, and the file
    // system column holds the serial number.
    EXPECT_EQ(rows[0][0].value_or(QString()), model + QStringLiteral(" (") + device + u')');
    EXPECT_EQ(rows[0][1].value_or(QStringLiteral("<null>")), disk->strSerialNumber.trimmed());
    EXPECT_EQ(rows[0][2].value_or(QString()), sectors);
    EXPECT_EQ(rows[0][3].value_or(QString()), sectors);
    EXPECT_EQ(rows[0][4].value_or(QString()), QStringLiteral("Completed"));

    // ---- the reports, read back from the store ----
    ReportOptions options;
    options.language = 0;
    const ReportData data = LoadReportData(store, id, options);
    ASSERT_TRUE(data.readError.isEmpty()) << data.readError.toStdString();
    ASSERT_EQ(data.processType(), u"6");
    ASSERT_EQ(data.volumes.size(), 1u);
    const QString sizeText = FormatSize(kDiskBytes) + QStringLiteral(" (") + QString::number(kDiskBytes)
                             + QStringLiteral(" bytes)");
    // sizeText is built with FormatSize itself, so the literal is needed to notice a change in
    // that function.
    EXPECT_EQ(sizeText, QStringLiteral("16.00 MB (16777216 bytes)"));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = out.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };

    // CSV, as Python's csv module reads it.
    const QString csvPath = write(QStringLiteral("disk.csv"), WriteCsvReport(data));
    int rc = -1;
    // With strict=True the reader raises an error on malformed CSV, which ends Python with a
    // non-zero exit code. newline='' leaves line breaks inside quoted fields to the csv module.
    const QString parsed = run(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import csv,json,sys\n"
                                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                               "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                                csvPath},
                               &rc);
    ASSERT_EQ(rc, 0) << parsed.toStdString();
    const QJsonArray table = QJsonDocument::fromJson(parsed.toUtf8()).array();
    // One row of labels and one of values, matched by position.
    ASSERT_EQ(table.size(), 2);
    const QJsonArray labels = table[0].toArray(), values = table[1].toArray();
    ASSERT_EQ(labels.size(), values.size());
    auto cell = [&](const char* label) {
        for (qsizetype i = 0; i < labels.size(); ++i)
            if (labels[i].toString() == QLatin1String(label))
                return values[i].toString();
        // A missing column gives a text that none of the expected values equals, so the failure
        // message says what is wrong.
        return QStringLiteral("<no column>");
    };
    EXPECT_EQ(cell("Erase Disk"), data.processValue(QStringLiteral("Total Files")).value_or(QString()));
    // The values of the disk's own columns start with "/ ", so the sector count reads "/ 32768"
    // and an empty serial number leaves just "/ ".
    EXPECT_EQ(cell("Disk"), QStringLiteral("/ ") + model + QStringLiteral(" (") + device + u')');
    EXPECT_EQ(cell("Serial Number"), QStringLiteral("/ ") + disk->strSerialNumber.trimmed());
    EXPECT_EQ(cell("Size"), QStringLiteral("/ ") + sizeText);
    EXPECT_EQ(cell("Total Sector"), QStringLiteral("/ ") + sectors);
    EXPECT_EQ(cell("Status"), QStringLiteral("/ Completed"));

    // XML in English and Japanese, as xmllint reads it.
    for (int language : {0, 3}) {
        SCOPED_TRACE(language);
        // The copy differs in its language alone: the labels change with it, while the values must
        // stay the same.
        ReportData localized = data;
        localized.language = language;
        const QString xmlPath = write(QStringLiteral("disk%1.xml").arg(language), WriteXmlReport(localized));
        const QString lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xmlPath}, &rc);
        EXPECT_EQ(rc, 0) << lint.toStdString();
        const StringTable& texts = StringTable::instance();
        auto leaf = [&](int id) {
            // Components are found by their translated label and a colon. XPath's string() gives
            // an empty text when nothing matches, so a missing disk or size fails the comparison
            // below.
            const QString xpath = QStringLiteral("string(//Component[@name=\"%1:\"])").arg(texts.text(language, id));
            QString value = run(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), xpath, xmlPath});
            // xmllint ends its output with a line break that is not part of the value; just that
            // one is removed.
            if (value.endsWith(u'\n'))
                value.chop(1);
            return value;
        };
        EXPECT_EQ(leaf(ids::kReportDisk), model + QStringLiteral(" (") + device + u')');
        EXPECT_EQ(leaf(ids::kReportDiskSize), sizeText);
        EXPECT_EQ(leaf(ids::kReportSerialNumber), disk->strSerialNumber.trimmed());
    }

    // The HTML preview names the disk in its summary.
    const QString html = QString::fromUtf8(WriteHtmlPreview(data));
    // The surrounding ">" and "<" require the text to be the whole content between two tags, not a
    // piece of a longer one.
    EXPECT_TRUE(html.contains(u'>' + model + QStringLiteral(" (") + device + QStringLiteral(")<"))) << html.toStdString();
    EXPECT_TRUE(html.contains(u'>' + sizeText + u'<'));

    // The signed PDF, as pdftotext reads it (from a copy qpdf decrypted).
    const QString certificate = out.filePath(QStringLiteral("signer.pfx"));
    // The signer is made for this run with a new password, and the same password has to open the
    // file again when the identity is loaded.
    const QString password = NewCertificatePassword();
    QString error;
    ASSERT_TRUE(CreateReportCertificate(certificate, password, QStringLiteral("Vantrell disk signer"), &error))
        << error.toStdString();
    const ReportSigningIdentity identity = LoadReportSigningIdentity(certificate, password, &error);
    ASSERT_TRUE(identity.isValid()) << error.toStdString();
    const PdfReportResult pdf = WritePdfReport(data, identity);
    ASSERT_TRUE(pdf.isSigned) << pdf.error.toStdString();
    const QString pdfPath = write(QStringLiteral("disk.pdf"), pdf.bytes);
    const QString plain = out.filePath(QStringLiteral("disk_plain.pdf"));
    run(QStringLiteral("qpdf"), {QStringLiteral("--decrypt"), pdfPath, plain}, &rc);
    ASSERT_EQ(rc, 0);
    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), plain,
                                                     QStringLiteral("-")});
    // pdftotext breaks lines where the page layout does, which can split a long name; joining the
    // lines lets the searches below match across a break.
    text.remove(u'\n');
    EXPECT_TRUE(text.contains(model + QStringLiteral(" (") + device + u')')) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Size: ") + sizeText)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Erase Disk (Total: "))) << text.toStdString();
}

} // namespace
