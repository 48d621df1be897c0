// Times the PDF report of a run of 2,000 files (a third of them long Japanese names, a third long
// English ones, so that rows wrap and pages break): building, protecting and signing it, with a
// certificate made for the bench in a temporary folder. It should stay well under two seconds.
//
//   bench_pdf_report [build folder (unused)] [rounds]    (default 5 rounds)

#include "reports/PdfReport.h"
#include "reports/ReportCertificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

ReportData run2000()
{
    ReportData d;
    d.reportId = QStringLiteral("2000");
    d.reportDate = QStringLiteral("March 07, 2024  09:07:00");
    const std::pair<const char*, QString> process[] = {
        {"Process Mode", QStringLiteral("1")}, {"Total Files", QStringLiteral("2000")},
        {"Succesfull Erased", QStringLiteral("1993")}, {"Failed To Erase", QStringLiteral("7")},
        {"ProcessID", QStringLiteral("2000")}, {"Process Type", QStringLiteral("2")},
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
    for (int i = 0; i < 2000; ++i) {
        QString path;
        switch (i % 3) {
        case 0: path = QStringLiteral("/home/u/documents/file-%1.txt").arg(i); break;
        case 1: path = QStringLiteral("/home/u/プロジェクト資料/会議の議事録と年間計画の詳細な説明書_第%1版_最終確認済みの重要な文書ファイル名前がとても長いので折り返されます.pdf").arg(i); break;
        default: path = QStringLiteral("/srv/archive/accounting/quarterly-statements/customer-correspondence-regarding-the-annual-audit-of-invoices-and-receipts-number-%1-final-version.xlsx").arg(i); break;
        }
        d.files.push_back({QString(), path, QStringLiteral("Completed"), QString::number(1000 + i * 37), QString()});
    }
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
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
    for (int language : {0, 3}) {
        ReportData data = run2000();
        data.language = language;
        std::vector<double> seconds;
        qsizetype size = 0;
        int pages = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const PdfReportResult result = WritePdfReport(data, identity);
            seconds.push_back(double(t.nsecsElapsed()) / 1e9);
            if (!result.isSigned) {
                std::fprintf(stderr, "report not signed: %s\n", qPrintable(result.error));
                return 1;
            }
            size = result.bytes.size();
            pages = result.pageCount;
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("pdf report, 2000 files, language %d: %d pages, %lld bytes, median %.3f s, "
                    "best %.3f s, worst %.3f s (%d rounds)\n",
                    language, pages, static_cast<long long>(size), seconds[seconds.size() / 2],
                    seconds.front(), seconds.back(), rounds);
    }
    return 0;
}
