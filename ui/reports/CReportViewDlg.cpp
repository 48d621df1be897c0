/*
 * Lists the stored runs of a date range and kind and acts on the chosen ones. The constructor
 * builds the page and fills the grid at once; after that the buttons and the grid's signals call
 * the handlers. Those that need the store fetch it through database() on each call and do without
 * it when it is null. An upload takes two steps, the initial data on the user-interface thread and
 * the live data on a worker, whose end leads back to OnRefresh and uploadFinished.
 */
#include "ui/reports/CReportViewDlg.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "records/CloudUpload.h"
#include "records/ErasureDatabase.h"
#include "reports/HtmlPreview.h"
#include "reports/ReportData.h"
#include "reports/ReportFiles.h"
#include "ui/AppServices.h"
#include "ui/HtmlPageOpener.h"
#include "ui/InterfaceLanguage.h"
#include "ui/reports/ReportCustomizationPage.h"
#include "ui/reports/ReportGridView.h"
#include "ui/reports/SaveReportPage.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The message for a run the cloud already holds, built in per language.
struct SyncedMessage { const char* title; const char* text; };
// Indexed by m_nLanguage after UploadReport has checked the range 0 to 6, so a new language needs
// an entry here and a wider check there.
const SyncedMessage kAlreadySynced[] = {
    {" Upload Report ", "Erasure report already synced with Vantrell Cloud. "},
    {"Hochladen melden", "Daten wurden bereits an die Cloud gesendet "},
    {"Téléchargement du rapport", "Données déjà envoyées au cloud "},
    {"レポートのアップロード", "クラウドに送信済みのデータ "},
    {"Carga de informe", "Datos ya enviados a la nube "},
    {"Caricamento rapporto", "Dati già inviati al cloud"},
    {"Rapport uploaden", "Gegevens zijn al naar de cloud verzonden "},
};

} // namespace

CReportViewDlg::CReportViewDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportViewPage"));
    // ShowReportPreview calls m_openUrl without a check, and an empty std::function throws when
    // called, so a default is set before a click can arrive.
    m_openUrl = [](const QUrl& url) { HtmlPageOpener::open(url.toLocalFile()); };
    const CVantrellFileEraserApp& app = theApp();

    auto* title = new QLabel(LoadStringCurrent(ids::kReports), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    title->setFont(big);
    title->setStyleSheet(QStringLiteral("color: rgb(12, 130, 228);"));
    // The string holds a backslash and an n as two characters; the label needs a real line break.
    auto* hint = new QLabel(LoadStringCurrent(ids::kReportBrowserHint).replace(QStringLiteral("\\n"), QStringLiteral("\n")), this);
    hint->setWordWrap(true);

    m_from = new QDateEdit(QDate(2021, 1, 1), this);
    m_from->setObjectName(QStringLiteral("reportFrom"));
    m_to = new QDateEdit(QDate::currentDate(), this);
    m_to->setObjectName(QStringLiteral("reportTo"));
    for (QDateEdit* d : {m_from, m_to}) {
        // Dates and the calendar in the interface language.
        d->setLocale(InterfaceLocale());
        d->setDisplayFormat(InterfaceDateFormat());
        d->setCalendarPopup(true);
        d->setMinimumWidth(100);
    }
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("reportKind"));
    // The order is part of the query: OnRefresh passes the list's index to SelectProcessesByDate,
    // so 0 is all kinds, 1 traces, and so on to 5 for disk. Moving an entry changes what a search
    // returns.
    for (int id : {ids::kReportKindAll, ids::kEraseTraces, ids::kEraseFreeSpace,
                   ids::kReportKindFiles, ids::kEraseVolume, ids::kEraseDisk})
        m_kind->addItem(LoadStringCurrent(id));
    m_search = new QPushButton(LoadStringCurrent(ids::kReportSearch), this);
    m_search->setObjectName(QStringLiteral("reportSearch"));

    auto* filter = new QHBoxLayout;
    filter->addStretch();
    filter->addWidget(new QLabel(LoadStringCurrent(ids::kReportFrom), this));
    filter->addWidget(m_from);
    filter->addWidget(new QLabel(LoadStringCurrent(ids::kReportTo), this));
    filter->addWidget(m_to);
    filter->addWidget(m_kind);
    filter->addWidget(m_search);

    m_grid = new ReportGridView(app.m_nLanguage, this);

    m_settings = new QPushButton(LoadStringCurrent(ids::kReportSettings), this);
    m_settings->setObjectName(QStringLiteral("reportSettings"));
    m_save = new QPushButton(LoadStringCurrent(ids::kReportSave), this);
    m_save->setObjectName(QStringLiteral("reportSave"));
    m_save->setMinimumWidth(100);
    m_save->setStyleSheet(QStringLiteral("background-color: rgb(10, 130, 227); color: white;"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_settings);
    buttons->addStretch();
    buttons->addWidget(m_save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addLayout(filter);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    setMinimumSize(391 * 3 / 2, 198 * 2);

    connect(m_search, &QPushButton::clicked, this, &CReportViewDlg::OnRefresh);
    connect(m_save, &QPushButton::clicked, this, &CReportViewDlg::OnSaveReport);
    connect(m_settings, &QPushButton::clicked, this, &CReportViewDlg::OnReportSettings);
    connect(m_grid, &ReportGridView::previewRequested, this, &CReportViewDlg::ShowReportPreview);
    connect(m_grid, &ReportGridView::uploadRequested, this, &CReportViewDlg::UploadReport);
    // Runs last, since it reads the date editors, the kind list and the grid made above.
    OnRefresh();
}

std::shared_ptr<ErasureDatabase> CReportViewDlg::database() const
{
    return appServices().db;
}

void CReportViewDlg::OnRefresh()
{
    const std::shared_ptr<ErasureDatabase> db = database();
    if (!db) {
        // Empties the grid, so rows of an earlier search do not stay when there is no store.
        m_grid->fill({});
        return;
    }
    // The time of day is part of the text but the store compares dates only.
    const QString from = FormatReportDateTime(QDateTime(m_from->date(), QTime(0, 0)));
    const QString to = FormatReportDateTime(QDateTime(m_to->date(), QTime(0, 0)));
    m_grid->fill(db->SelectProcessesByDate(from, to, m_kind->currentIndex()));
}

// Saves exactly one report: none checked gives an information box, two or more a warning, and
// neither opens the save dialog.
void CReportViewDlg::OnSaveReport()
{
    const QString caption = LoadStringCurrent(ids::kSaveReport);
    const QStringList chosen = m_grid->checkedIds();
    if (chosen.isEmpty()) {
        ShowMessage(caption, QString(), LoadStringCurrent(ids::kSelectReportToSave),
                    MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    if (chosen.size() > 1) {
        ShowMessage(caption, QString(), LoadStringCurrent(ids::kSelectOneReport), MB_ICON_WARNING,
                    MB_LAYOUT_OK);
        return;
    }
    SaveReportPage page(chosen.front(), this);
    page.exec();
}

void CReportViewDlg::OnReportSettings()
{
    ReportCustomizationPage page(this);
    page.exec();
}

// Reads the header and logo paths from the application on each call, so changes saved in the
// report settings dialog show in the next preview. A missing store or a language outside 0 to 6
// ends it without a message; a read or write failure shows one.
void CReportViewDlg::ShowReportPreview(const QString& reportId)
{
    const std::shared_ptr<ErasureDatabase> db = database();
    const CVantrellFileEraserApp& app = theApp();
    if (!db || app.m_nLanguage < 0 || app.m_nLanguage > 6)
        return;
    ReportOptions options;
    options.language = app.m_nLanguage;
    options.header = app.m_strReportHeader;
    options.topLogoPath = app.m_strReportTopLogoPath;
    options.rightLogoPath = app.m_strReportRightLogoPath;
    QString error;
    const ReportData data = LoadReportData(*db, reportId, options);
    if (!data.readError.isEmpty()) {
        ShowMessage(LoadStringCurrent(ids::kReports), QString(), data.readError, MB_ICON_WARNING,
                    MB_LAYOUT_OK);
        return;
    }
    const QString path = WritePreviewFile(WriteHtmlPreview(data), &error);
    if (path.isEmpty()) {
        ShowMessage(LoadStringCurrent(ids::kReports), QString(),
                    LoadStringCurrent(ids::kPreviewNotWritten).arg(error), MB_ICON_WARNING,
                    MB_LAYOUT_OK);
        return;
    }
    // fromLocalFile keeps characters such as # and % as part of the path, where a URL parsed from
    // text would give them a meaning of their own.
    m_openUrl(QUrl::fromLocalFile(path));
}

void CReportViewDlg::UploadReport(const QString& reportId, const QString& sendData)
{
    const int language = theApp().m_nLanguage;
    if (!CloudUpload::IsOfferedForUpload(sendData)) {
        if (language >= 0 && language <= 6)
            ShowMessage(QString::fromUtf8(kAlreadySynced[language].title), QString(),
                        QString::fromUtf8(kAlreadySynced[language].text), MB_ICON_INFORMATION,
                        MB_LAYOUT_OK);
        return;
    }
    const std::shared_ptr<ErasureDatabase> db = database();
    if (!db)
        return;
    // Taken once, before the first step, so both steps use the same account even if the sign-in
    // changes meanwhile.
    const CloudUpload::Session session = CloudUpload::SessionOf(theApp(), theApp(), theApp().m_bCloudSession);
    bool dataRead = false;
    const QString cloudId =
        CloudUpload::CloudIdFromReply(db->UploadInitialData(reportId, session, nullptr, &dataRead));
    // A run that could not be read was not sent; the user has been told why.
    if (!dataRead) {
        // The empty reply tells listeners that this attempt is over without a result; no worker
        // was started.
        emit uploadFinished(QString());
        return;
    }
    // The worker gets copies of both ids, of the account, and its own reference to the store; it
    // never touches a widget: the refresh runs here, on the finished signal.
    auto reply = std::make_shared<QString>();
    // The worker and the finished handler share reply without a lock: the worker writes it before
    // its thread ends, and the handler reads it afterwards.
    QThread* worker = QThread::create([db, localId = reportId, cloudId, reply, session] {
        *reply = db->UploadLiveData(localId, cloudId, session);
    });
    // With this page as context the handler runs on the page's thread, and Qt drops the connection
    // if the page is deleted first; the worker then still runs to its end.
    connect(worker, &QThread::finished, this, [this, reply] {
        if (!reply->isEmpty())
            OnRefresh();
        emit uploadFinished(*reply);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Started after both connections, so a quick worker cannot finish unnoticed. The thread has no
    // parent, which makes the deleteLater on finished the thing that frees it.
    worker->start();
}
