// A PDF report of 100,000 rows: built, protected and signed in under two seconds, and still a
// sound document by the outside tools (qpdf checks its structure and counts its pages, pdfsig
// its signature, pdftotext finds the first and the last row on the pages where they belong).
// The time is the report's own processor time (the best of up to three builds), so that a machine
// busy with other work does not decide the result; the wall time is printed beside it.

#include "reports/PdfReport.h"
#include "reports/ReportCertificate.h"
#include "support/Sanitizers.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <iostream>

namespace {

constexpr int kRows = 100000;

QString rowName(int i)
{
    // Names of one line; one in a hundred a long Japanese name that wraps onto further lines.
    if (i % 100 == 1)
        return QStringLiteral("/home/u/プロジェクト資料/会議の議事録と年間計画の詳細な説明書_第%1版_最終確認済みの重要な文書ファイル名前がとても長いので折り返されます.pdf").arg(i);
    return QStringLiteral("/home/u/documents/file-%1.txt").arg(i);
}

ReportData bigRun()
{
    ReportData d;
    d.reportId = QStringLiteral("100000");
    d.reportDate = QStringLiteral("March 07, 2024  09:07:00");
    ProcessInfoRow type;
    type.Label = QStringLiteral("Process Type");
    type.ProcessType = QStringLiteral("2");
    ProcessInfoRow total;
    total.Label = QStringLiteral("Total Files");
    total.TotalFiles = QString::number(kRows);
    d.process = {type, total};
    d.files.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        d.files.push_back({QString(), rowName(i), QStringLiteral("Completed"), QString::number(4096), QString()});
    return d;
}

double threadSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QString run(const QString& program, const QStringList& args, int* code = nullptr)
{
    QByteArray out;
    const int rc = testsupport::runProgram(program, args, &out, 600000);
    if (code)
        *code = rc;
    return QString::fromUtf8(out);
}

TEST(PdfReportScale, HundredThousandRowsAreSignedInUnderTwoSecondsAndPassTheOutsideTools)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString certificate = dir.filePath(QStringLiteral("scale.pfx"));
    const QString password = NewCertificatePassword();
    QString error;
    ASSERT_TRUE(CreateReportCertificate(certificate, password, QStringLiteral("Vantrell scale signer"), &error))
        << error.toStdString();
    const ReportSigningIdentity identity = LoadReportSigningIdentity(certificate, password, &error);
    ASSERT_TRUE(identity.isValid()) << error.toStdString();
    const ReportData data = bigRun();

    // The best of up to three builds counts: a machine busy with other work slows a single one
    // down (the first also loads the libraries' tables).
    PdfReportResult result;
    double best = 1e9;
    for (int attempt = 0; attempt < 3 && best >= 2.0; ++attempt) {
        const timespec wallStart = [] { timespec t{}; ::clock_gettime(CLOCK_MONOTONIC, &t); return t; }();
        const double cpuStart = threadSeconds();
        result = WritePdfReport(data, identity);
        const double cpu = threadSeconds() - cpuStart;
        timespec wallEnd{};
        ::clock_gettime(CLOCK_MONOTONIC, &wallEnd);
        const double wall = double(wallEnd.tv_sec - wallStart.tv_sec) + double(wallEnd.tv_nsec - wallStart.tv_nsec) / 1e9;
        std::cout << kRows << " rows, " << result.pageCount << " pages, " << result.bytes.size()
                  << " bytes: " << cpu << " s processor time, " << wall << " s wall time" << std::endl;
        ASSERT_TRUE(result.isSigned) << result.error.toStdString();
        best = std::min(best, cpu);
    }
    // The bound is the normal build's: the sanitizer's checks slow the build down several times.
    if (!testsupport::kSanitizerBuild) {
        EXPECT_LT(best, 2.0);
    }

    const QString path = dir.filePath(QStringLiteral("scale.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(result.bytes), result.bytes.size());
    }
    int rc = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &rc);
    EXPECT_EQ(rc, 0) << check.right(2000).toStdString();
    EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors found"))) << check.right(2000).toStdString();
    const QString pages = run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(pages.trimmed().toInt(), result.pageCount);
    EXPECT_GT(result.pageCount, kRows / 50);

    const QString sig = run(QStringLiteral("pdfsig"), {path});
    EXPECT_TRUE(sig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << sig.toStdString();
    EXPECT_TRUE(sig.contains(QStringLiteral("Total document signed"))) << sig.toStdString();

    // The rows stand in their order: the first on the first detail page, the last on the last
    // page, each page numbered as it stands in the tree.
    const QString plain = dir.filePath(QStringLiteral("scale_plain.pdf"));
    run(QStringLiteral("qpdf"), {QStringLiteral("--decrypt"), path, plain}, &rc);
    ASSERT_EQ(rc, 0);
    const auto pageText = [&](int page) {
        QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                         QStringLiteral("-f"), QString::number(page),
                                                         QStringLiteral("-l"), QString::number(page),
                                                         plain, QStringLiteral("-")});
        return text.remove(u'\n');
    };
    const QString second = pageText(2);
    EXPECT_TRUE(second.contains(rowName(0))) << second.left(400).toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Page 2"))) << second.right(200).toStdString();
    const int middle = result.pageCount / 2;
    EXPECT_TRUE(pageText(middle).contains(QStringLiteral("Page %1").arg(middle)));
    const QString last = pageText(result.pageCount);
    EXPECT_TRUE(last.contains(rowName(kRows - 1))) << last.right(400).toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Page %1").arg(result.pageCount))) << last.right(200).toStdString();
}

} // namespace
