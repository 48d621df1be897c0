// Times the signed PDF report of a run of 100,000 and of 1,000,000 files: building, protecting
// and signing it, with a certificate made for the bench in a temporary folder. The two sizes
// alternate round by round and each is given as seconds per 10,000 rows: a report whose time is
// linear in its rows shows the same figure at both sizes (within 30 %). Bounds: 100,000 rows
// under 2 s, 1,000,000 rows under 20 s.
//
// The rows are names of one line each (2,176 pages for 100,000 rows). With "wrapped", a third of
// them are long Japanese names and a third long English ones, which wrap onto two or three
// lines: the same linearity, about three times the text per row, and no bound.
//
//   bench_pdf_report [build folder (unused)] [rounds] [largest size] [wrapped]
//   (default 3 rounds, largest 1000000; the smaller size is a tenth of the largest, and the
//   bounds scale with it)

#include "reports/PdfReport.h"
#include "reports/ReportCertificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

ReportData run(int count, bool wrapped)
{
    ReportData d;
    d.reportId = QString::number(count);
    d.reportDate = QStringLiteral("March 07, 2024  09:07:00");
    const std::pair<const char*, QString> process[] = {
        {"Process Mode", QStringLiteral("1")}, {"Total Files", QString::number(count)},
        {"Succesfull Erased", QString::number(count - 7)}, {"Failed To Erase", QStringLiteral("7")},
        {"ProcessID", QString::number(count)}, {"Process Type", QStringLiteral("2")},
        {"Status", QStringLiteral("Completed")}};
    for (const auto& [label, value] : process) {
        ProcessInfoRow r;
        r.Label = QString::fromLatin1(label);
        if (r.Label == u"Process Mode") r.EraserType = value;
        else if (r.Label == u"Total Files") r.TotalFiles = value;
        else if (r.Label == u"Succesfull Erased") r.SuccesfullErased = value;
        else if (r.Label == u"Failed To Erase") r.FailedToErase = value;
        else if (r.Label == u"ProcessID") r.ProcessID = value;
        else if (r.Label == u"Process Type") r.ProcessType = value;
        else r.Status = value;
        d.process.push_back(r);
    }
    d.files.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QString path;
        switch (wrapped ? i % 3 : 0) {
        case 0: path = QStringLiteral("/home/u/documents/file-%1.txt").arg(i); break;
        case 1: path = QStringLiteral("/home/u/プロジェクト資料/会議の議事録と年間計画の詳細な説明書_第%1版_最終確認済みの重要な文書ファイル名前がとても長いので折り返されます.pdf").arg(i); break;
        default: path = QStringLiteral("/srv/archive/accounting/quarterly-statements/customer-correspondence-regarding-the-annual-audit-of-invoices-and-receipts-number-%1-final-version.xlsx").arg(i); break;
        }
        d.files.push_back({QString(), path, QStringLiteral("Completed"), QString::number(1000 + qint64(i) * 37), QString()});
    }
    return d;
}

struct Size
{
    int rows;
    double bound;                 // seconds
    ReportData data;
    std::vector<double> seconds;
    int pages = 0;
    qsizetype bytes = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
    const int largest = argc > 3 ? std::max(10, QByteArray(argv[3]).toInt()) : 1000000;
    QTemporaryDir dir;
    const QString certificate = dir.filePath(QStringLiteral("bench.pfx"));
    const QString password = NewCertificatePassword();
    QString error;
    if (!dir.isValid() || !CreateReportCertificate(certificate, password, QStringLiteral("bench"), &error)) {
        std::fprintf(stderr, "cannot make a certificate: %s\n", qPrintable(error));
        return 1;
    }
    const ReportSigningIdentity identity = LoadReportSigningIdentity(certificate, password, &error);
    if (!identity.isValid()) {
        std::fprintf(stderr, "cannot load the certificate: %s\n", qPrintable(error));
        return 1;
    }
    const bool wrapped = argc > 4 && QByteArray(argv[4]) == "wrapped";
    Size sizes[] = {{largest / 10, 2.0 * (largest / 10) / 100000, run(largest / 10, wrapped), {}},
                    {largest, 20.0 * largest / 1000000, run(largest, wrapped), {}}};
    for (int r = 0; r < rounds; ++r) {
        for (Size& s : sizes) {
            QElapsedTimer t;
            t.start();
            const PdfReportResult result = WritePdfReport(s.data, identity);
            s.seconds.push_back(double(t.nsecsElapsed()) / 1e9);
            if (!result.isSigned) {
                std::fprintf(stderr, "report not signed: %s\n", qPrintable(result.error));
                return 1;
            }
            s.pages = result.pageCount;
            s.bytes = result.bytes.size();
        }
    }
    bool ok = true;
    for (const Size& s : sizes) {
        const double best = *std::min_element(s.seconds.begin(), s.seconds.end());
        const double mid = median(s.seconds);
        const bool within = wrapped || mid < s.bound;
        ok = ok && within;
        const QByteArray bound = wrapped ? QByteArray("no bound")
                                         : QByteArray::number(s.bound, 'f', 1) + " s bound"
                                               + (within ? "" : ", ABOVE BOUND");
        std::printf("pdf report, %d files%s: %d pages, %lld bytes, min %.3f s, median %.3f s (%s); "
                    "per 10,000 rows min %.4f s, median %.4f s (%d rounds)\n",
                    s.rows, wrapped ? " (wrapped names)" : "", s.pages, static_cast<long long>(s.bytes),
                    best, mid, bound.constData(), best * 10000 / s.rows, mid * 10000 / s.rows, rounds);
    }
    const auto perRow = [](const Size& s, bool best) {
        return (best ? *std::min_element(s.seconds.begin(), s.seconds.end()) : median(s.seconds))
               / s.rows;
    };
    const double minRatio = perRow(sizes[1], true) / perRow(sizes[0], true);
    const double medianRatio = perRow(sizes[1], false) / perRow(sizes[0], false);
    const bool linear = minRatio <= 1.3 && minRatio >= 1 / 1.3;
    std::printf("time per row at %d over at %d rows: min %.2f, median %.2f (%s)\n", sizes[1].rows,
                sizes[0].rows, minRatio, medianRatio, linear ? "linear within 30 %" : "NOT LINEAR");
    return ok && linear ? 0 : 2;
}
