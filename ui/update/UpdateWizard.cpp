/*
 * Checks for a newer version of the program, downloads it on a worker thread and starts its
 * installer. RunUpdateWizard builds the sheet, whose constructor makes the first page do the
 * check; Next leads to the second page, which starts a CUpdateThread after a delay and follows it
 * through signals. Pages, thread and the functions at the end share one CAutoUpdater, whose flags
 * for a running and a cancelled download tie them together. The installer is started after the
 * sheet is destroyed, because by then the worker has ended.
 */
#include "ui/update/UpdateWizard.h"

#include "app/HelpLinks.h"
#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "ui/AppServices.h"
#include "ui/HelpPage.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace reg = platform::registry;

namespace {

// String-table texts of the wizard.

constexpr int kStartDelayMs = 1000;      // the download page shows for a second before it starts

// Guards the text tables below, which are indexed by language without a check of their own. Their
// rows must follow the order of the language numbers, with one row for each of them. Callers have
// to deal with -1 before they index.
int language()
{
    const int l = theApp().m_nLanguage;
    return l >= 0 && l < StringTable::kLanguageCount ? l : -1;
}

QString appTitle()
{
    const QString t = theApp().m_strAppTitle;
    return t.isEmpty() ? QStringLiteral("Vantrell File Eraser") : t;
}

// Texts that exist in the seven languages only here, by language index.
struct ButtonTexts
{
    const char* help;
    const char* next;
    const char* finish;
    const char* cancel;
};
const ButtonTexts kButtonTexts[] = {
    {nullptr, nullptr, nullptr, nullptr},   // English keeps the toolkit's texts
    {"Hilfe", "Nächster", "Beenden", "Abbrechen"},
    {"Aider", "Suivant", "finir", "Annuler"},
    {"ヘルプ", "次へ", "終了", "キャンセル"},
    {"Ayuda", "Siguiente", "finalizar", "Cancelar"},
    {"Aiuto", "Avanti", "fine", "Annulla"},
    {"Hulp", "Volgende", "finish", "Annuleren"},
};

struct FirstPageTexts
{
    const char* upgrade;     // 1046
    const char* autoCheck;   // 1047
    const char* whatsNew;    // 1045
};
const FirstPageTexts kFirstPageTexts[] = {
    {"Visit upgrade page", "Check updates at startup", "Whats New?"},
    {"Besuchen Sie die Upgrade-Seite", "Überprüfen Sie die Updates beim Start", "Was gibt's Neues?"},
    {"Visitez la page de mise à niveau", "Vérifier les mises à jour au démarrage", "Quoi de neuf?"},
    {"アップグレードページにアクセス", "起動時に更新を確認する", "新着情報？"},
    {"Visite la página de actualización", "Comprobar actualizaciones al inicio", "Que hay de nueva"},
    {"Visita la pagina di aggiornamento", "Controlla gli aggiornamenti all'avvio", "Cosa c'è di nuovo?"},
    {"Bezoek de upgradepagina", "Controleer updates bij het opstarten", "Wat is er nieuw?"},
};

struct FinalPageTexts
{
    const char* title;      // 1048
    const char* state;      // 1054
    const char* elapsed;    // "Time elapsed:"
    const char* rate;       // 1052
    const char* saving;     // 1050
    const char* wait;       // 1049
};
const FinalPageTexts kFinalPageTexts[] = {
    {"Downloading files...", "Downloading under progress...", "Time elapsed:", "Transfer rate:", "Saving file:",
     "Please wait process will take few seconds or minutes"},
    {"Dateien werden heruntergeladen...", "Der Download läuft...", "Verstrichene Zeit:", "Übertragungsrate:",
     "Datei speichern:", "Bitte warten. Der Vorgang dauert einige Sekunden oder Minuten"},
    {"Téléchargement de fichiers ...", "Téléchargement en cours...", "Temps écoulé:", "Taux de transfert:",
     "Enregistrement du fichier:", "veuillez patienter la progression prendra quelques secondes ou minutes"},
    {"ファイルをダウンロード中 ...", "ダウンロード中です...", "時間が経過した:", "転送速度:", "ファイルの保存:",
     "進行には数秒または数分かかりますのでお待ちください"},
    {"Descargando archivos ...", "Descargando en progreso...", "Tiempo transcurrido:", "Ratio de transferencia:",
     "Guardando archivo:", "por favor espere el progreso tomará unos segundos o minutos"},
    {"Download di file ...", "Download in corso...", "Tempo trascorso:", "Tasso di trasferimento:",
     "Salvataggio file:", "si prega di attendere il progresso richiederà pochi secondi o minuti"},
    {"Bestanden downloaden ...", "Bezig met downloaden...", "Verstreken tijd:", "Overdrachtssnelheid:",
     "Bestand opslaan:", "even geduld a.u.b. voortgang duurt enkele seconden of minuten"},
};

QString tableText(int id)
{
    // A table text can hold a line break as the two characters backslash and n, which a label
    // would show as they stand.
    return LoadStringCurrent(id).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

// A failure: a short heading in the interface language; what failed and the technical reason
// (which may be long, and is English) in the body, where it is shown whole.
void ShowUpdateFailure(const QString& what, const QString& reason)
{
    ShowMessage(appTitle(), tableText(ids::kUpdateFailedHeading),
                reason.isEmpty() ? what : what + QStringLiteral("\n\n") + reason, MB_ICON_WARNING, MB_LAYOUT_OK);
}

// Text 554 with the version in it: a translation names the place with %1; the English and
// French texts take it after their first two words.
QString newUpdateText(const QString& version)
{
    QString text = tableText(ids::kNewUpdateAvailable);
    if (text.contains(QLatin1String("%1")))
        return text.arg(version);
    constexpr int kVersionPosition = 13;   // after "A new update " and "Une nouvelle "
    // QString::insert past the end would fill the gap with spaces, so the position is limited to
    // the text's length. With version 5.2, a text that begins "A new update " goes on with "5.2 "
    // and then its old rest.
    text.insert(qMin<int>(kVersionPosition, int(text.size())), version + QLatin1Char(' '));
    return text;
}

QPixmap wizardPicture()
{
    return Theme::image(Theme::isDark() ? QStringLiteral("logo_dark") : QStringLiteral("logo_light"), QSize(150, 150));
}

QLabel* linkLabel(QWidget* parent, const QString& objectName)
{
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this on, QLabel would open the address itself and not emit linkActivated, which the
    // pages connect to.
    l->setOpenExternalLinks(false);
    return l;
}

void setLink(QLabel* label, const QString& text)
{
    // The address is just a "#": the real target is read from the registry at the click. Escaping
    // keeps characters such as & in a translation from being read as markup.
    label->setText(QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>").arg(text.toHtmlEscaped()));
}

// Opens the link that the product key names under valueName (https only).
void openRegistryLink(const QString& valueName)
{
    const std::optional<reg::Value> v = reg::queryValue(reg::Root::CurrentUser, kProductKey, valueName);
    // If the value is missing, the click does nothing.
    if (v)
        HelpLinks::open(v->toString());
}

} // namespace

// ---- worker ------------------------------------------------------------------------------------

CUpdateThread::CUpdateThread(CAutoUpdater& updater, QObject* parent) : QThread(parent), m_updater(updater) {}

// run hands this object to DownloadUpdate, which reports back through this method and
// downloadProgress. Neither touches a widget. They emit signals, and as the receiving page lives
// in the GUI thread, Qt queues a signal sent from the worker and runs the page's handler over
// there.
void CUpdateThread::downloadStarted(qint64 remoteSize)
{
    emit transferStarted(remoteSize);
}

void CUpdateThread::downloadProgress(qint64 received, const QString& elapsedText, const QString& rateText)
{
    emit transferProgress(received, elapsedText, rateText);
}

// Occupies the new thread until DownloadUpdate returns. No event loop runs there, so a cancel has
// to go through the updater's flag and could not arrive as a slot call.
void CUpdateThread::run()
{
    emit downloadFinished(m_updater.DownloadUpdate(this));
}

// ---- first page --------------------------------------------------------------------------------

CUpdateProcessPage::CUpdateProcessPage(CAutoUpdater& updater, QWidget* parent)
    : QWizardPage(parent), m_updater(updater)
{
    setMinimumSize(450, 300);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("picture1042"));
    m_picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_title = new QLabel(QStringLiteral("Vantrell File Eraser"), this);
    m_title->setObjectName(QStringLiteral("title1043"));
    auto* group = new QGroupBox(this);
    m_message = new QLabel(QStringLiteral("Morvane Update Wizard is searching for latest updates available online."), group);
    m_message->setObjectName(QStringLiteral("message1044"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_message->setMinimumHeight(110);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_message);
    m_whatsNew = linkLabel(this, QStringLiteral("link1045"));
    m_upgradeLink = linkLabel(this, QStringLiteral("link1046"));
    m_autoUpdate = new QCheckBox(this);
    m_autoUpdate->setObjectName(QStringLiteral("autoUpdate1047"));

    auto* right = new QVBoxLayout;
    right->addWidget(m_title);
    right->addWidget(group, 1);
    right->addWidget(m_whatsNew);
    right->addWidget(m_upgradeLink);
    right->addSpacing(8);
    right->addWidget(m_autoUpdate);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addLayout(right, 1);

    connect(m_whatsNew, &QLabel::linkActivated, this, [] { openRegistryLink(QStringLiteral("WhatsNew")); });
    connect(m_upgradeLink, &QLabel::linkActivated, this, [] { openRegistryLink(QStringLiteral("Update")); });
    connect(m_autoUpdate, &QCheckBox::clicked, this, &CUpdateProcessPage::OnAutoUpdateClicked);
}

// QWizard enables Next by this answer. The sheet asks it too, right after OnInitDialog, to decide
// whether the button row has a Next at all.
bool CUpdateProcessPage::isComplete() const
{
    // Next leads to a download only when the check found one to download.
    return m_nCheckResult == CAutoUpdater::kMinorUpdate || m_nCheckResult == CAutoUpdater::kBothUpdates;
}

// The sheet's constructor calls this once the pages are added. The check runs on the calling
// thread, so the wizard does not appear before there is an answer. The result then picks the
// message and the links that stay.
void CUpdateProcessPage::OnInitDialog()
{
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(17);
    m_title->setFont(titleFont);
    m_title->setText(appTitle());

    m_nCheckResult = m_updater.CheckForUpdate();
    switch (m_nCheckResult) {
    case CAutoUpdater::kMinorUpdate:
        m_message->setText(newUpdateText(m_updater.minorVersion()));
        m_upgradeLink->hide();
        break;
    case CAutoUpdater::kBothUpdates:
        // The first sentence names the version that Next downloads: the minor one.
        m_message->setText(QStringLiteral("%1\n\n%2").arg(newUpdateText(m_updater.minorVersion()),
                                                           tableText(ids::kMajorReleaseAvailable)));
        m_upgradeLink->show();
        break;
    case CAutoUpdater::kMajorUpdate:
    case CAutoUpdater::kNoUpdate:
        m_message->setText(tableText(ids::kApplicationUpdated));
        m_upgradeLink->hide();
        break;
    case CAutoUpdater::kNoConnection:
        m_message->setText(tableText(ids::kUpdateServerUnreachable));
        m_upgradeLink->hide();
        break;
    case CAutoUpdater::kListNotFetched:
        // Not "up to date": the check did not happen.
        m_message->setText(tableText(ids::kUpdateListNotRead));
        m_upgradeLink->hide();
        m_whatsNew->hide();
        break;
    default:
        m_message->setText(tableText(ids::kInstalledVersionUnknown));
        m_upgradeLink->hide();
        break;
    }
    m_picture->setPixmap(wizardPicture());

    const int lang = language();
    if (lang >= 0) {
        const FirstPageTexts& t = kFirstPageTexts[lang];
        setLink(m_upgradeLink, QString::fromUtf8(t.upgrade));
        m_autoUpdate->setText(QString::fromUtf8(t.autoCheck));
        setLink(m_whatsNew, QString::fromUtf8(t.whatsNew));
    }
    const std::optional<reg::Value> autoUpdate =
        reg::queryValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("AutoUpdate"));
    // setChecked does not emit clicked, so filling in the box does not write the value back. A
    // missing value or a number other than 1 leaves the box unticked.
    m_autoUpdate->setChecked(autoUpdate && autoUpdate->toDword() == 1);
    // Makes QWizard ask isComplete again, now that m_nCheckResult is set.
    emit completeChanged();
}

// Stores the choice at once, so it holds even if the wizard is cancelled afterwards.
// RunStartupUpdateCheck reads the same value and goes on only when it is 1.
void CUpdateProcessPage::OnAutoUpdateClicked(bool checked)
{
    reg::setValue(reg::Root::CurrentUser, kProductKey,
                  reg::Value::fromDword(QStringLiteral("AutoUpdate"), checked ? 1 : 0));
}

// ---- second page -------------------------------------------------------------------------------

CUpdateFinalPage::CUpdateFinalPage(CAutoUpdater& updater, QWidget* parent)
    : QWizardPage(parent), m_updater(updater)
{
    setMinimumSize(450, 290);
    setFinalPage(true);
    auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setWordWrap(true);
        return l;
    };
    // An unknown language comes back as -1 and falls back to row 0, the English texts.
    const FinalPageTexts& t = kFinalPageTexts[language() >= 0 ? language() : 0];
    m_picture = label(QStringLiteral("picture1042"), QString());
    m_picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_title = label(QStringLiteral("title1048"), QString::fromUtf8(t.title));
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(17);
    m_title->setFont(titleFont);
    m_wait = label(QStringLiteral("wait1049"), QString::fromUtf8(t.wait));
    m_saving = label(QStringLiteral("saving1050"), QString::fromUtf8(t.saving));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress1051"));
    m_progress->setTextVisible(false);
    m_elapsedLabel = label(QStringLiteral("elapsedLabel"), QString::fromUtf8(t.elapsed));
    m_rateLabel = label(QStringLiteral("rateLabel1052"), QString::fromUtf8(t.rate));
    m_elapsed = label(QStringLiteral("elapsed1053"), QString());
    m_state = label(QStringLiteral("state1054"), QString::fromUtf8(t.state));
    m_rate = label(QStringLiteral("rate1056"), QString());
    // English shows no "Saving file:" and "Transfer rate:" labels; the rate text never shows.
    if (language() <= 0) {
        m_saving->hide();
        m_rateLabel->hide();
    }
    m_rate->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(m_elapsedLabel, 0, 0);
    grid->addWidget(m_elapsed, 0, 1);
    grid->addWidget(m_rateLabel, 1, 0);
    grid->addWidget(m_rate, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_title);
    right->addWidget(m_wait);
    right->addWidget(m_saving);
    right->addWidget(m_progress);
    right->addSpacing(12);
    right->addLayout(grid);
    right->addWidget(m_state);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addLayout(right, 1);
    m_picture->setPixmap(wizardPicture());
}

CUpdateFinalPage::~CUpdateFinalPage()
{
    stopWorker();
}

// Ends the worker and frees it; without a worker it does nothing. It blocks the caller until the
// thread has returned, which is why the flag is raised first.
void CUpdateFinalPage::stopWorker()
{
    if (m_thread) {
        // The transfer notices the flag within about a second; the worker never outlives us.
        if (m_thread->isRunning())
            m_updater.m_bDownloadCancelled = 1;
        m_thread->wait();
        // Destroying a QThread that still runs aborts the program, hence the wait before it. The
        // thread has no parent, so the page has to delete it.
        delete m_thread;
        m_thread = nullptr;
    }
}

// QWizard calls this when Next leads here, which can happen again after Back. It therefore also
// undoes what an earlier attempt left behind: the emptied texts, the hidden bar and m_bDone.
void CUpdateFinalPage::initializePage()
{
    m_bDone = false;
    m_nResult = -1;
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->show();
    const FinalPageTexts& t = kFinalPageTexts[language() >= 0 ? language() : 0];
    m_title->setText(QString::fromUtf8(t.title));
    m_wait->setText(QString::fromUtf8(t.wait));
    m_state->setText(QString::fromUtf8(t.state));
    m_elapsedLabel->setText(QString::fromUtf8(t.elapsed));
    m_elapsed->clear();
    // While the download is pending or running, Cancel is the one way out. onFinished brings in
    // Back and Finish.
    if (QWizard* w = wizard())
        w->setButtonLayout({QWizard::HelpButton, QWizard::Stretch, QWizard::CancelButton});
    // Gives this visit a number of its own. If it is 1 and the page is left, cleanupPage makes it
    // 2 and the next visit 3, so a timer left from the first visit finds 1 against 3 and starts
    // nothing. The timer is also bound to the page and dies with it.
    const int generation = ++m_nGeneration;
    QTimer::singleShot(kStartDelayMs, this, [this, generation] {
        if (generation == m_nGeneration && wizard() && wizard()->currentPage() == this)
            startDownload();
    });
}

// QWizard calls this when the user goes back. The new number makes a waiting timer void, and the
// first page gets its Next button again, which initializePage had taken out.
void CUpdateFinalPage::cleanupPage()
{
    ++m_nGeneration;
    if (QWizard* w = wizard())
        w->setButtonLayout({QWizard::HelpButton, QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                            QWizard::CancelButton});
}

// True once the download has ended, also after a failure, so that Finish can close the wizard in
// both cases.
bool CUpdateFinalPage::isComplete() const
{
    return m_bDone;
}

void CUpdateFinalPage::startDownload()
{
    // This comes before the flag is cleared, because it may raise the flag to end an earlier
    // worker; the other way round the new download would start as cancelled. The running flag is
    // set before the thread starts, so that a Cancel right away already leads to the question.
    stopWorker();
    m_updater.m_bDownloadCancelled = 0;
    m_updater.m_bDownloadInProgress = 1;
    m_thread = new CUpdateThread(m_updater);
    // A size of 0 or less gives the range 0 to 0, which QProgressBar shows as a busy bar. A
    // package of 5,242,880 bytes gives a range up to 5120, and one under 1024 bytes gives 0 and so
    // a busy bar too.
    connect(m_thread, &CUpdateThread::transferStarted, this, [this](qint64 size) {
        // The bar counts kilobytes: a package over 2 GB would not fit its int range in bytes.
        m_progress->setRange(0, size > 0 ? int(size / 1024) : 0);
    });
    connect(m_thread, &CUpdateThread::transferProgress, this,
            [this](qint64 received, const QString& elapsed, const QString& rate) {
                // Reports that were queued before the user cancelled can still arrive and are
                // dropped.
                if (m_updater.m_bDownloadCancelled.load())
                    return;
                // A busy bar is left alone. In the package of 5,242,880 bytes, 2,621,440 received
                // put the bar at 2560. QProgressBar ignores a value outside its range, so qMin
                // keeps the bar at its end if more arrives than was announced.
                if (m_progress->maximum() > 0)
                    m_progress->setValue(int(qMin<qint64>(received / 1024, m_progress->maximum())));
                m_elapsed->setText(elapsed);
                m_rate->setText(rate);
            });
    connect(m_thread, &CUpdateThread::downloadFinished, this, &CUpdateFinalPage::onFinished);
    m_thread->start();
}

void CUpdateFinalPage::onFinished(int result)
{
    m_nResult = result;
    if (m_updater.m_bDownloadCancelled.load())
        return;   // the wizard is closing
    // From here on the window closes without the question in OnQueryCancel. Success and failure
    // both lead to Back and Finish; Back and then Next start a new attempt through initializePage.
    m_updater.m_bDownloadInProgress = 0;
    m_bDone = true;
    if (QWizard* w = wizard())
        w->setButtonLayout({QWizard::HelpButton, QWizard::Stretch, QWizard::BackButton, QWizard::FinishButton});
    emit completeChanged();
    if (result == CAutoUpdater::kDownloaded) {
        // A busy bar would go on moving after the end. The range 0 to 1 lets it stand still and
        // full.
        if (m_progress->maximum() == 0)
            m_progress->setRange(0, 1);
        m_progress->setValue(m_progress->maximum());
        m_wait->setText(tableText(ids::kUpdatesDownloaded));
        m_state->setText(tableText(ids::kClickFinishToInstall));
        m_title->clear();
        m_elapsedLabel->clear();
        m_elapsed->clear();
        return;
    }
    m_progress->hide();
    // Stands for the result codes not picked out below. The text says what failed, and lastError
    // adds the technical reason.
    int textId = ids::kUpdateServerUnreachable;
    if (result == CAutoUpdater::kSignatureFailed)
        textId = ids::kUpdateSignatureInvalid;
    else if (result == CAutoUpdater::kTransferFailed)
        textId = ids::kUpdateIncomplete;
    ShowUpdateFailure(tableText(textId), m_updater.lastError());
}

// Tells the sheet whether it may close. No question is asked during the delay before the start or
// after the end, as no download is running then.
bool CUpdateFinalPage::OnQueryCancel()
{
    if (!m_updater.m_bDownloadInProgress.load())
        return true;
    // The worker is not paused while the question is up. If the download ends in the meantime, Yes
    // still sets the cancel flag, and RunUpdateWizard then discards what was loaded.
    if (ShowMessage(appTitle(), QString(), tableText(ids::kAbortUpdateQuestion), MB_ICON_WARNING, MB_LAYOUT_YES_NO) != IDYES)
        return false;
    m_updater.m_bDownloadCancelled = 1;
    // onFinished returns early after a cancel and leaves this flag alone, so it has to be cleared
    // here.
    m_updater.m_bDownloadInProgress = 0;
    return true;
}

// ---- the sheet ---------------------------------------------------------------------------------

CUpdatePropertySheet::CUpdatePropertySheet(CAutoUpdater& updater, QWidget* parent)
    : QWizard(parent), m_updater(updater)
{
    setWindowTitle(QStringLiteral("Update Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    const int lang = language();
    // Row 0 of the table holds null pointers and -1 is no row at all, so both skip this and keep
    // the toolkit's own texts.
    if (lang >= 1) {
        const ButtonTexts& t = kButtonTexts[lang];
        setButtonText(QWizard::HelpButton, QString::fromUtf8(t.help));
        setButtonText(QWizard::NextButton, QString::fromUtf8(t.next));
        setButtonText(QWizard::FinishButton, QString::fromUtf8(t.finish));
        setButtonText(QWizard::CancelButton, QString::fromUtf8(t.cancel));
    }
    m_process = new CUpdateProcessPage(updater, this);
    m_final = new CUpdateFinalPage(updater, this);
    // The page added first is the start page, and Next follows the order of adding.
    addPage(m_process);
    addPage(m_final);
    connect(this, &QWizard::helpRequested, this, [] {
        // The help page steps in when the link for the language could not be opened.
        if (!HelpLinks::open(HelpLinks::helpLink(theApp().m_nLanguage)))
            HelpPage::open();
    });
    // Has to run before isComplete is asked below, since that reads the result of the check made
    // here.
    m_process->OnInitDialog();
    // Next only where there is something to download.
    if (m_process->isComplete())
        setButtonLayout({QWizard::HelpButton, QWizard::Stretch, QWizard::NextButton, QWizard::CancelButton});
    else
        setButtonLayout({QWizard::HelpButton, QWizard::Stretch, QWizard::CancelButton});
}

// The Cancel button, the Escape key and the window's close button all come through here. The
// question is asked on the second page only, and a No keeps the sheet open.
void CUpdatePropertySheet::reject()
{
    if (currentPage() == m_final && !m_final->OnQueryCancel())
        return;
    // Set even if no download ever ran. RunUpdateWizard takes it as a cancelled run, and clears it
    // before it builds the next sheet.
    m_updater.m_bDownloadCancelled = 1;
    QWizard::reject();
}

// ---- the main window's use ---------------------------------------------------------------------

CAutoUpdater& AppUpdater()
{
    // Made on first use and then kept, so that the startup check, the wizard and the worker share
    // one set of flags and one downloaded file.
    if (!appServices().updater)
        appServices().updater = std::make_shared<CAutoUpdater>();
    return *appServices().updater;
}

bool RunUpdateWizard(QWidget* parent)
{
    CAutoUpdater& updater = AppUpdater();
    // Clears what an earlier run left. A cancel flag still set would make this run count as
    // cancelled even after Finish, and an old package could be taken for the result of this one.
    updater.m_bDownloadCancelled = 0;
    updater.DiscardDownload();
    int result = QDialog::Rejected;
    {
        // The inner block destroys the sheet before the flags are read. The second page's
        // destructor waits for the worker, so after the block that thread no longer works on the
        // updater and the package can be discarded or started.
        CUpdatePropertySheet sheet(updater, parent);
        result = sheet.exec();
    }
    if (updater.m_bDownloadCancelled.load() || result != QDialog::Accepted) {
        updater.DiscardDownload();
        return false;
    }
    // Finish after a failed download ends the wizard only.
    if (updater.m_strDownloadedInstallerPath.isEmpty())
        return false;
    QString reason;
    if (!updater.LaunchInstaller(&reason)) {
        // The path was not empty before the call, as tested above. If it is now, LaunchInstaller
        // has cleared it, which is read as a failed signature check; with the path still there,
        // the message says that the installer did not start.
        const bool badSignature = updater.m_strDownloadedInstallerPath.isEmpty();
        ShowUpdateFailure(tableText(badSignature ? ids::kUpdateSignatureInvalid : ids::kInstallerNotStarted), reason);
        return false;
    }
    return true;
}

// Returns true only if the wizard went on to start an installer. If the server cannot be reached
// or there is nothing new, no window opens, so a start of the program is not disturbed.
bool RunStartupUpdateCheck(QWidget* parent)
{
    const std::optional<reg::Value> autoUpdate =
        reg::queryValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("AutoUpdate"));
    if (!autoUpdate || autoUpdate->toDword() != 1)
        return false;
    const int found = AppUpdater().CheckForUpdate();
    if (found != CAutoUpdater::kMinorUpdate && found != CAutoUpdater::kMajorUpdate
        && found != CAutoUpdater::kBothUpdates)
        return false;
    // The wizard makes its own check while it is built. The result found here only decides whether
    // it opens.
    return RunUpdateWizard(parent);
}
