/*
 * Runs the settings page with its three tabs (general options, traces to erase, ignored files) and
 * stores the choices on OK. The constructor reloads the stored settings, builds the tabs and
 * starts a wait for the trace catalogue, whose arrival is queued back to the page and fills the
 * trace tree. General options and the trace selection stay in the page until OnSettingsOk, while
 * the ignore list is edited directly in the application object and a removal is written at once.
 * OnSettingsOk saves everything first, then closes the dialog, and treats a new language last
 * because that ends the program.
 */
#include "ui/settings/GeneralSettingsPage.h"

#include "app/IgnoreList.h"
#include "app/MessageBox.h"
#include "app/ShellHelpers.h"
#include "app/SettingsModel.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "engine/ProtectedPaths.h"
#include "platform/KnownFolders.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceCatalogueService.h"
#include "traces/TraceSettingFile.h"
#include "ui/AppServices.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/TraceSettingsRules.h"
#include "ui/traces/CRightViewDlg.h"
#include "ui/traces/CVFETreeCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <chrono>
#include <iterator>

namespace {

// The algorithm list in stored order (index = m_nAlgorithm).
constexpr int kAlgorithmStrings[] = {
    ids::kAlgoZeroes, ids::kAlgoPseudoRandom, ids::kAlgoDod522022M, ids::kAlgoPseudoRandomZeroes,
    ids::kAlgoRandomRandomZero, ids::kAlgoDod522022MEce, ids::kAlgoDod520028Std, ids::kAlgoGostR5073995,
    ids::kAlgoSchneier, ids::kAlgoVsitr, ids::kAlgoGutmann, ids::kAlgoArmyAr38019, ids::kAlgoNato,
    ids::kAlgoAfssi5020, ids::kAlgoPfitzner, ids::kAlgoRcmpTssitOps2, ids::kAlgoHmgIs5,
    ids::kAlgoNist80088Clear,
};

// The position of total verification in the full list of three (0 none, 1 random, 2 total). It is
// the value stored when the list on screen offers total verification alone.
constexpr int kTotalVerification = 2;

// The restart advice in the running language (caption, text), kept in the program so that it
// reads right whatever the string tables hold.
struct RestartAdvice
{
    // Both texts are UTF-8 and have to be read with QString::fromUtf8.
    const char* caption;
    const char* text;
};
// Indexed by m_nLanguage, so the rows must keep the order of kOwnNames in buildGeneralTab:
// English, German, French, Japanese, Spanish, Italian, Dutch. OnSettingsOk falls back to row 0 for
// a number outside the table.
const RestartAdvice kRestartAdvice[] = {
    {"Settings", "It is advised to restart Vantrell File Eraser to let the changes take effect.\n"
                 "Click 'Proceed' button to close the app."},
    {"Einstellungen", "Es wird empfohlen, Vantrell File Eraser neu zu starten, damit die Änderungen wirksam werden.\n"
                      "Klicken Sie auf die Schaltfläche „Fortfahren“, um die App zu schließen."},
    {"Paramètres", "Il est conseillé de redémarrer Vantrell File Eraser pour que les modifications prennent effet.\n"
                   "Cliquez sur le bouton Continuer pour fermer l'application."},
    {"設定", "変更を有効にするために、Vantrell File Eraser を再起動することをお勧めします。\n"
             "「続行」ボタンをクリックしてアプリを閉じます。"},
    {"Ajustes", "Se recomienda reiniciar Vantrell File Eraser para que los cambios surtan efecto.\n"
                "Haga clic en el botón 'Continuar' para cerrar la aplicación."},
    {"Impostazioni", "Si consiglia di riavviare Vantrell File Eraser per rendere effettive le modifiche.\n"
                     "Fai clic sul pulsante Procedi per chiudere l'app."},
    {"Instellingen", "Het wordt aangeraden Vantrell File Eraser opnieuw te starten om de wijzigingen door te voeren.\n"
                     "Klik op de knop 'Doorgaan' om de app te sluiten."},
};

// Holds the action that ends the program after a language change. A static inside the function
// exists from the first call on, so setQuitHandler can replace it at any time, whatever the order
// of start-up.
std::function<void()>& quitHandler()
{
    static std::function<void()> handler = [] {
        if (CVantrellFileEraserDlg* main = appServices().mainDialog)
            main->done(QDialog::Accepted);
        theApp().m_nExitCode = 0;
        QCoreApplication::exit(0);
    };
    return handler;
}

// Empty until setTraceCatalogueSource fills it; waitForTraceCatalogue then asks
// TraceCatalogueBuild instead.
std::function<GeneralSettingsPage::TraceCatalogueFuture()>& catalogueSource()
{
    static std::function<GeneralSettingsPage::TraceCatalogueFuture()> source;
    return source;
}

// The string tables may hold a line break as the two characters backslash and n; they become a
// real newline here.
QString text(int id)
{
    return LoadStringCurrent(id).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

// A language of the language list by its name in the user-interface language, with the name
// it has in itself where that differs, so that a reader of either finds it.
QString languageName(int id, const QString& ownName)
{
    const QString name = text(id);
    // "German" with the own name "Deutsch" becomes "German (Deutsch)"; where both are the same the
    // name stands once.
    return name == ownName ? name : QStringLiteral("%1 (%2)").arg(name, ownName);
}

// The traces page, when it shows, scans the selection just saved; a scan that is going read the
// file before it was written, so the page scans again once that one has ended.
void RebuildTracesPage(QWidget* owner)
{
    // The settings run over the main window; the application knows it too.
    auto* main = qobject_cast<CVantrellFileEraserDlg*>(owner);
    if (!main)
        main = appServices().mainDialog;
    CRightViewDlg* page = main ? main->tracesPage() : nullptr;
    if (!page || page->BuildTraceTree())
        return;
    // The connection is kept in a shared pointer so that the handler can end it itself. The queued
    // call lets the finished scan return to the event loop before the next one starts, and with
    // the page as context the connection goes when the page goes.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(
        page, &CRightViewDlg::scanFinished, page,
        [page, once]() {
            // Before the new scan: otherwise its own scanFinished would come back here and start
            // scan after scan.
            QObject::disconnect(*once);
            page->BuildTraceTree();
        },
        Qt::QueuedConnection);
}

QLabel* makeLink(const QString& caption, QWidget* parent)
{
    // The target "#" leads nowhere; it is there so that QLabel emits linkActivated. The caption is
    // escaped because it is placed inside HTML.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(caption.toHtmlEscaped()), parent);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return link;
}

} // namespace

void GeneralSettingsPage::install()
{
    CVFESubDlg::registerPage(CVFESubDlg::PageGeneralSettings,
                             [](CVFESubDlg& d) { return new GeneralSettingsPage(d); });
}

void GeneralSettingsPage::setQuitHandler(std::function<void()> handler)
{
    // OnSettingsOk calls the handler without testing it, so it must not be empty.
    quitHandler() = std::move(handler);
}

void GeneralSettingsPage::setTraceCatalogueSource(std::function<TraceCatalogueFuture()> source)
{
    catalogueSource() = std::move(source);
}

// Opens the settings on the traces tab and returns the dialog's result, or -1 when no page was
// registered.
int GeneralSettingsPage::OpenScanSettings(QWidget* parent)
{
    if (!CVFESubDlg::hasPage(CVFESubDlg::PageGeneralSettings))
        return -1;
    // The constructor reads 0 as a request for the traces tab. OnEraseTracesTab sets the flag back
    // to 1, so the request holds for one opening.
    CVFESubDlg::m_bOpenGeneralTab = 0;
    return CVFESubDlg::runPage(CVFESubDlg::PageGeneralSettings, parent);
}

// The numbers are positions in kAlgorithmStrings: 2 is kAlgoDod522022M, 13 kAlgoAfssi5020, 16
// kAlgoHmgIs5 and 17 kAlgoNist80088Clear. An entry inserted before them shifts these numbers as
// well as the stored ones.
bool GeneralSettingsPage::hasOnlyTotalVerification(int algorithm)
{
    return algorithm == 2 || algorithm == 13 || algorithm == 16 || algorithm == 17;
}

QString GeneralSettingsPage::ignoreFilePath()
{
    const auto& app = theApp();
    // No separator is put after m_strAppFolder, so it has to end with one: "/data/" gives
    // "/data/IgnoreFileList". The fallback folder gets its slash here.
    const QString folder = app.m_strAppFolder.isEmpty()
                               ? platform::knownfolders::programDataFolder() + QLatin1Char('/')
                               : app.m_strAppFolder;
    return folder + QStringLiteral("IgnoreFileList");
}

GeneralSettingsPage::GeneralSettingsPage(CVFESubDlg& dialog)
    : SettingsPage(dialog)
{
    setObjectName(QStringLiteral("generalSettingsPage"));
    // The page shows what is stored, not what a window changed without storing.
    theApp().LoadSettings();
    setFont(UiResourceSet::get().font(UiResourceSet::FontText));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(21, 16, 18, 12);

    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(0);
    tabRow->addStretch(1);
    const int tabTexts[] = {ids::kGeneralTab, ids::kEraseTraces, ids::kIgnoreFileListTab};
    for (int i = 0; i < 3; ++i) {
        m_tabs[i] = new QPushButton(text(tabTexts[i]), this);
        m_tabs[i]->setObjectName(QStringLiteral("settingsTab%1").arg(i));
        m_tabs[i]->setMinimumSize(i == 0 ? 98 : i == 1 ? 122 : 160, 25);
        m_tabs[i]->setFlat(true);
        // selectTab marks the current tab through the palette. A flat button does not paint its
        // face at rest, so the fill is what makes the colour show.
        m_tabs[i]->setAutoFillBackground(true);
        tabRow->addWidget(m_tabs[i]);
    }
    tabRow->addStretch(1);
    layout->addLayout(tabRow);
    connect(m_tabs[0], &QPushButton::clicked, this, &GeneralSettingsPage::OnGeneralTab);
    connect(m_tabs[1], &QPushButton::clicked, this, &GeneralSettingsPage::OnEraseTracesTab);
    connect(m_tabs[2], &QPushButton::clicked, this, &GeneralSettingsPage::OnIgnoreListTab);

    m_stack = new QStackedWidget(this);
    // The order must match the Tab constants, because selectTab uses the same number for the
    // button and for the stacked page. The builders also create the three links that the bottom
    // row places below, so they have to run before it.
    m_stack->addWidget(buildGeneralTab());
    m_stack->addWidget(buildTracesTab());
    m_stack->addWidget(buildIgnoreTab());
    layout->addWidget(m_stack, 1);

    // The second separator, above OK.
    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("okSeparator"));
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette sepPalette = separator->palette();
    sepPalette.setColor(QPalette::Window, Theme::isDark() ? QColor(Qt::black) : QColor(Qt::gray));
    separator->setPalette(sepPalette);
    layout->addWidget(separator);

    auto* bottom = new QHBoxLayout;
    // The three links share this corner; selectTab shows the one that belongs to the current tab.
    bottom->addWidget(m_generalReset);
    bottom->addWidget(m_traceReset);
    bottom->addWidget(m_removeItems);
    bottom->addStretch(1);
    m_ok = new QPushButton(text(ids::kOk), this);
    m_ok->setObjectName(QStringLiteral("settingsOk"));
    m_ok->setMinimumSize(100, 30);
    // Keeps Enter pressed elsewhere in the dialog from acting as OK.
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &GeneralSettingsPage::OnSettingsOk);
    bottom->addWidget(m_ok);
    layout->addLayout(bottom);

    selectTab(TabGeneral);
    if (CVFESubDlg::m_bOpenGeneralTab == 0)
        OnEraseTracesTab();
    // Last, because the arrival works on the status label and the tree built above.
    waitForTraceCatalogue();
}

QString GeneralSettingsPage::title() const
{
    return QLatin1Char(' ') + text(ids::kSettings);
}

QWidget* GeneralSettingsPage::buildGeneralTab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(0, 16, 0, 0);
    grid->setVerticalSpacing(14);
    grid->setColumnMinimumWidth(0, 139);
    auto* heading = new QLabel(text(ids::kErasureOptions), tab);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto addRow = [&](int row, int label, QComboBox* list, int minWidth) {
        grid->addWidget(new QLabel(text(label), tab), row, 0);
        list->setMinimumWidth(minWidth);
        list->setEditable(false);
        grid->addWidget(list, row, 1, Qt::AlignLeft);
    };
    const auto& app = theApp();
    m_theme = new QComboBox(tab);
    m_theme->setObjectName(QStringLiteral("themeList"));
    m_theme->addItems({text(ids::kThemeLight), text(ids::kThemeDark)});
    // A stored theme other than 0 or 1 selects nothing, and ApplyGeneralSettings then keeps the
    // stored number.
    m_theme->setCurrentIndex(app.m_nTheme == 1 ? 1 : app.m_nTheme == 0 ? 0 : -1);
    m_language = new QComboBox(tab);
    m_language->setObjectName(QStringLiteral("languageList"));
    // Each entry carries its language number as data, since its place in the list can differ:
    // Spanish as the running language stands at place 2 but has number 4. Reading and selecting
    // therefore go through the data.
    m_language->addItem(languageName(ids::kLanguageNameEnglish, QStringLiteral("English")), 0);
    m_language->addItem(languageName(ids::kLanguageNameGerman, QStringLiteral("Deutsch")), 1);
    // A running language the list does not offer is shown too (by its own name), so that the
    // list always says which language the program speaks.
    static const char* const kOwnNames[] = {"English", "Deutsch", "Français", "日本語", "Español", "Italiano", "Nederlands"};
    const int uiLanguage = StringTable::languageIndexFromLangId(app.m_wUiLangId);
    // The running language wins over the stored one, which is used only when the language id maps
    // to no known name.
    const int shown = uiLanguage >= 0 && uiLanguage < int(std::size(kOwnNames)) ? uiLanguage : app.m_nLanguage;
    if (shown >= 2 && shown < int(std::size(kOwnNames)))
        m_language->addItem(QString::fromUtf8(kOwnNames[shown]), shown);
    // A number the list does not offer gives -1, thus no selection, and OnSettingsOk then leaves
    // the language alone.
    m_language->setCurrentIndex(m_language->findData(shown));
    m_algorithm = new QComboBox(tab);
    m_algorithm->setObjectName(QStringLiteral("algorithmList"));
    for (int id : kAlgorithmStrings)
        m_algorithm->addItem(text(id));
    m_algorithm->setCurrentIndex(app.m_nAlgorithm);
    m_verification = new QComboBox(tab);
    m_verification->setObjectName(QStringLiteral("verificationList"));
    fillVerification(app.m_nAlgorithm);
    // A list with the single entry already stands on it; the stored 2 would be no position there.
    if (!hasOnlyTotalVerification(app.m_nAlgorithm))
        m_verification->setCurrentIndex(app.m_nVerification);
    // Connected only now: filling and setting the algorithm list emits this signal, and
    // OnAlgorithmChanged would then run before m_verification exists and later overwrite the
    // stored verification.
    connect(m_algorithm, &QComboBox::currentIndexChanged, this, &GeneralSettingsPage::OnAlgorithmChanged);

    addRow(0, ids::kTheme, m_theme, 167);
    addRow(1, ids::kLanguage, m_language, 167);
    grid->addWidget(heading, 2, 0, 1, 2);
    addRow(3, ids::kAlgorithm, m_algorithm, 485);
    addRow(4, ids::kVerification, m_verification, 485);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);

    // A child of the page and not of the tab, because the constructor puts it in the row beside
    // OK.
    m_generalReset = makeLink(text(ids::kReset), this);
    m_generalReset->setObjectName(QStringLiteral("generalReset"));
    connect(m_generalReset, &QLabel::linkActivated, this, &GeneralSettingsPage::OnGeneralReset);
    return tab;
}

QWidget* GeneralSettingsPage::buildTracesTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("eraseTracesTab"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 10, 0, 0);

    // What the traces pages scan: this desktop, or a Windows installation mounted below a folder.
    auto& app = theApp();
    auto* scan = new QGridLayout;
    scan->setContentsMargins(0, 0, 0, 6);
    auto* scanLabel = new QLabel(text(ids::kScanLabel), tab);
    scanLabel->setObjectName(QStringLiteral("scanLabel"));
    m_scanDesktop = new QRadioButton(text(ids::kScanThisDesktop), tab);
    m_scanDesktop->setObjectName(QStringLiteral("scanDesktop"));
    m_scanWindows = new QRadioButton(text(ids::kScanWindowsInstallation), tab);
    m_scanWindows->setObjectName(QStringLiteral("scanWindows"));
    m_scanFolder = new QLineEdit(app.m_strTraceInstallation, tab);
    m_scanFolder->setObjectName(QStringLiteral("scanFolder"));
    // The folder cannot be typed. It comes from the stored setting or from
    // ChooseTraceInstallation, which has checked it.
    m_scanFolder->setReadOnly(true);
    m_scanFolder->setToolTip(app.m_strTraceInstallation);
    m_scanBrowse = new QPushButton(text(ids::kScanBrowse), tab);
    m_scanBrowse->setObjectName(QStringLiteral("scanBrowse"));
    (app.m_strTraceInstallation.isEmpty() ? m_scanDesktop : m_scanWindows)->setChecked(true);
    scan->addWidget(scanLabel, 0, 0);
    scan->addWidget(m_scanDesktop, 0, 1);
    scan->addWidget(m_scanWindows, 0, 2, 1, 2);
    scan->addWidget(m_scanFolder, 1, 1, 1, 2);
    scan->addWidget(m_scanBrowse, 1, 3);
    scan->setColumnStretch(2, 1);
    layout->addLayout(scan);
    connect(m_scanBrowse, &QPushButton::clicked, this, &GeneralSettingsPage::OnBrowseTraceInstallation);
    // clicked and not toggled: it comes from the user alone, so the setChecked calls here and in
    // ChooseTraceInstallation do not open the picker again.
    connect(m_scanWindows, &QRadioButton::clicked, this, [this]() {
        // The installation is chosen by its folder: without one the choice goes back.
        if (m_scanFolder->text().isEmpty())
            OnBrowseTraceInstallation();
        if (m_scanFolder->text().isEmpty())
            m_scanDesktop->setChecked(true);
    });

    m_traceFrame = new QFrame(tab);
    m_traceFrame->setObjectName(QStringLiteral("c365"));
    m_traceFrame->setFrameShape(QFrame::Box);
    m_traceFrame->setFocusPolicy(Qt::ClickFocus);
    m_traceFrame->setMinimumSize(670 - 41 - 2, 460 - 160 - 60);
    auto* frameLayout = new QVBoxLayout(m_traceFrame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    m_traceStack = new QStackedWidget(m_traceFrame);
    frameLayout->addWidget(m_traceStack);

    // Until the catalogue is there: what the tab is waiting for.
    auto* waiting = new QWidget(m_traceStack);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch(1);
    m_traceStatus = new QLabel(text(ids::kTraceCatalogueBuilding), waiting);
    m_traceStatus->setObjectName(QStringLiteral("traceStatus"));
    m_traceStatus->setAlignment(Qt::AlignCenter);
    m_traceStatus->setWordWrap(true);
    waitingLayout->addWidget(m_traceStatus);
    auto* busy = new QProgressBar(waiting);
    busy->setObjectName(QStringLiteral("traceBusy"));
    // An empty range makes QProgressBar show a moving bar without a percentage, as the length of
    // the build is unknown.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(200);
    waitingLayout->addWidget(busy, 0, Qt::AlignHCenter);
    waitingLayout->addStretch(1);
    m_traceStack->addWidget(waiting);

    // The tree works on the page's own lists. The catalogue's copy stays as it was until
    // SaveTraceSettings has written the file, so leaving the page without OK changes nothing
    // there.
    m_pTraceTree = new CVFETreeCtrl(CVFETreeCtrl::SettingsTreeId, &m_traceLists, m_traceStack);
    m_pTraceTree->setObjectName(QStringLiteral("c364"));
    m_pTraceTree->setFont(UiResourceSet::get().font(UiResourceSet::FontText));
    m_pTraceTree->setIconSize(QSize(16, 16));
    m_pTraceTree->traceModel()->setIconProvider(&CRightViewDlg::TraceIcon);
    if (Theme::isDark()) {
        QPalette palette = m_pTraceTree->palette();
        palette.setColor(QPalette::Base, QColor(48, 48, 48));
        m_pTraceTree->setPalette(palette);
    }
    m_traceStack->addWidget(m_pTraceTree);
    // The waiting page stays in front until showTraceList brings up the tree. Without a catalogue
    // it remains, with another text.
    m_traceStack->setCurrentIndex(0);
    layout->addWidget(m_traceFrame, 1);

    m_traceReset = makeLink(text(ids::kReset), this);
    m_traceReset->setObjectName(QStringLiteral("c408"));
    connect(m_traceReset, &QLabel::linkActivated, this, &GeneralSettingsPage::ResetTraceSettings);
    return tab;
}

// Gets the catalogue to onTraceCatalogue on the user-interface thread, whether it is ready, still
// being built, failed or not to be had. The last two arrive as a null pointer.
void GeneralSettingsPage::waitForTraceCatalogue()
{
    const std::function<TraceCatalogueFuture()> source = catalogueSource();
    const TraceCatalogueFuture build = source ? source() : TraceCatalogueBuild();
    if (!build.valid()) {
        // Queued even though nothing has to be waited for: a direct call would emit
        // traceCatalogueArrived inside the constructor, before anyone could connect to it.
        QMetaObject::invokeMethod(
            this, [this]() { onTraceCatalogue(nullptr); }, Qt::QueuedConnection);
        return;
    }
    // The build may still run: wait for it off the user-interface thread, in short steps, so
    // that a page that goes stops the wait at once instead of waiting for the build. The result
    // is queued to the page, which drops it if the page is gone by then.
    m_catalogueWaiter = std::thread([this, build]() {
        while (!m_stopCatalogueWaiter.load()) {
            // The 20 ms are also about the longest time the destructor has to wait for the thread
            // to see the stop flag.
            if (build.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                continue;
            std::shared_ptr<TraceCatalogue> catalogue;
            try {
                catalogue = build.get();
            } catch (const std::exception&) {
                // A build that failed leaves the tab without a catalogue; it says so.
            }
            QMetaObject::invokeMethod(
                this, [this, catalogue]() { onTraceCatalogue(catalogue); }, Qt::QueuedConnection);
            return;
        }
    });
}

void GeneralSettingsPage::stopWaitingForTraceCatalogue()
{
    // The flag goes first; a join without it would last until the build is done. The thread is not
    // joinable when there was no build to wait for.
    m_stopCatalogueWaiter = true;
    if (m_catalogueWaiter.joinable())
        m_catalogueWaiter.join();
}

GeneralSettingsPage::~GeneralSettingsPage()
{
    // Needed on every way out: destroying a std::thread that is still joinable terminates the
    // program.
    stopWaitingForTraceCatalogue();
}

// Takes the result of the wait. A null catalogue leaves m_bTraceListReady false, so a later OK
// does not write a trace selection over the stored one.
void GeneralSettingsPage::onTraceCatalogue(std::shared_ptr<TraceCatalogue> catalogue)
{
    // OK may already have saved and released the tree.
    if (!m_pTraceTree)
        return;
    m_catalogue = std::move(catalogue);
    if (m_catalogue)
        LoadTraceSettings();
    else
        m_traceStatus->setText(text(ids::kTraceCatalogueUnavailable));
    // Waiting is over either way.
    if (QProgressBar* busy = findChild<QProgressBar*>(QStringLiteral("traceBusy")))
        busy->hide();
    // Sent after the list or the message is in place, so a listener finds the tab in its final
    // state. It is not sent when the tree was already gone.
    emit traceCatalogueArrived();
}

// The catalogue's own path comes first, then the file "Setting" in the application folder, whose
// name must end with a separator. Empty when there is neither; the callers test for that.
QString GeneralSettingsPage::traceSettingPath() const
{
    // The file the traces page and the scheduled run read.
    if (m_catalogue && !m_catalogue->options().settingPath.isEmpty())
        return m_catalogue->options().settingPath;
    const QString folder = theApp().m_strAppFolder;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("Setting");
}

// Puts m_traceLists on the screen. Whoever replaces the list has to call this afterwards, since
// the tree does not reload by itself.
void GeneralSettingsPage::showTraceList()
{
    m_pTraceTree->reload();
    m_pTraceTree->expand(m_pTraceTree->traceModel()->index(0, 0));
    m_traceStack->setCurrentWidget(m_pTraceTree);
    // From here on OK writes the trace selection.
    m_bTraceListReady = true;
    // The catalogue can arrive while another tab is in front, where this link must stay hidden.
    m_traceReset->setVisible(currentTab() == TabEraseTraces);
}

void GeneralSettingsPage::LoadTraceSettings()
{
    if (!m_catalogue || !m_pTraceTree)
        return;
    // A missing, unreadable or refused file loads as if it held no record.
    std::vector<TraceSettingRecord> records;
    const QString path = traceSettingPath();
    // Clearing also removes whatever a failed read may have left in the vector.
    if (path.isEmpty() || tracesetting::read(path, &records) != tracesetting::ReadStatus::Ok)
        records.clear();
    m_traceLists.TraceSettingsList = tracesettings::LoadedList(m_catalogue->lists.TraceCatalogueList, records);
    showTraceList();
}

// Builds the default selection from the catalogue. It changes the page's list only; the file keeps
// the old selection until OK.
void GeneralSettingsPage::ResetTraceSettings()
{
    if (!m_catalogue || !m_pTraceTree)
        return;
    m_traceFrame->setFocus();
    m_traceLists.TraceSettingsList = tracesettings::ResetList(m_catalogue->lists.TraceCatalogueList);
    showTraceList();
}

// Writes the trace selection and takes the tree down. True also when there was no list to write,
// so the result alone does not prove that a file was written; false means that the write failed
// and the user was told.
bool GeneralSettingsPage::SaveTraceSettings()
{
    bool saved = true;
    if (m_bTraceListReady && m_catalogue) {
        const QString path = traceSettingPath();
        // Without a folder for the program's data there is nowhere to write.
        QString reason = qt_error_string(ENOENT);
        if (!path.isEmpty())
            QDir().mkpath(QFileInfo(path).absolutePath());
        // Written whole to a temporary file that then replaces the old one: a failed write
        // leaves the selection saved before untouched.
        saved = !path.isEmpty()
                && tracesetting::write(path, tracesetting::recordsOf(m_traceLists.TraceSettingsList), &reason);
        if (saved) {
            // Only after a successful write, so that the catalogue in memory and the file hold the
            // same selection.
            m_catalogue->lists.TraceSettingsList = m_traceLists.TraceSettingsList;
            // The item handles belong to this page's tree, which is deleted below, and must not
            // reach the catalogue's copy.
            for (TraceItem& node : m_catalogue->lists.TraceSettingsList)
                node.treeItem = 0;
        } else {
            ShowMessage(text(ids::kSettings), QString(), text(ids::kTraceSettingsNotSaved).arg(path, reason),
                        MB_ICON_WARNING, MB_LAYOUT_OK);
        }
    }
    // Saving is the tab's last act: the tree goes.
    if (m_pTraceTree) {
        delete m_pTraceTree;
        // onTraceCatalogue, LoadTraceSettings and ResetTraceSettings test this pointer, so a
        // catalogue that is still queued finds nothing to fill.
        m_pTraceTree = nullptr;
    }
    m_bTraceListReady = false;
    m_traceReset->hide();
    return saved;
}

void GeneralSettingsPage::OnBrowseTraceInstallation()
{
    IFolderPicker* picker = GetFolderPicker();
    if (!picker)
        return;
    // No value means that the picker was cancelled; the choice stays as it was.
    const std::optional<QString> folder = picker->pickFileOrFolder(text(ids::kScanPickerTitle));
    if (folder && !folder->isEmpty())
        ChooseTraceInstallation(*folder);
}

// An empty refusal means that the folder is accepted. The field changes only then, so a refused
// folder leaves the earlier one standing. Nothing is stored before ApplyTraceInstallation.
bool GeneralSettingsPage::ChooseTraceInstallation(const QString& folder)
{
    const QString refusal = tracesettings::InstallationRefusal(folder);
    if (!refusal.isEmpty()) {
        ShowMessage(text(ids::kSettings), QString(), refusal, MB_ICON_WARNING, MB_LAYOUT_OK);
        return false;
    }
    m_scanFolder->setText(folder);
    m_scanFolder->setToolTip(folder);
    // Browse can be pressed while the desktop is selected; choosing a folder switches the choice
    // over.
    m_scanWindows->setChecked(true);
    return true;
}

// Empty stands for this desktop. The folder field may still show a path after the user went back
// to the desktop, so the radio button decides.
QString GeneralSettingsPage::chosenTraceInstallation() const
{
    return m_scanWindows->isChecked() ? m_scanFolder->text() : QString();
}

// True only when a different installation was stored, which tells OnSettingsOk to have the traces
// page scan again.
bool GeneralSettingsPage::ApplyTraceInstallation()
{
    auto& app = theApp();
    const QString chosen = chosenTraceInstallation();
    // An unchanged choice must not start another build of the catalogue.
    if (chosen == app.m_strTraceInstallation)
        return false;
    if (!settings::applyTextChange(app, &CVantrellFileEraserApp::m_strTraceInstallation, chosen))
        return false;
    // The traces pages wait for the catalogue of the installation now chosen.
    StartTraceCatalogueBuild(app, app);
    return true;
}

QWidget* GeneralSettingsPage::buildIgnoreTab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 16, 0, 0);
    auto* top = new QHBoxLayout;
    auto* help = new QLabel(text(ids::kIgnoreListHelp), tab);
    help->setWordWrap(true);
    help->setMinimumHeight(60);
    top->addWidget(help, 1);
    m_add = new QPushButton(text(ids::kAdd), tab);
    m_add->setObjectName(QStringLiteral("ignoreAdd"));
    m_add->setMinimumSize(100, 25);
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &GeneralSettingsPage::OnAddIgnoreItem);
    top->addWidget(m_add, 0, Qt::AlignBottom);
    layout->addLayout(top);

    m_ignoreView = new QTreeWidget(tab);
    m_ignoreView->setObjectName(QStringLiteral("ignoreView"));
    m_ignoreView->setRootIsDecorated(false);
    m_ignoreView->setColumnCount(4);
    m_ignoreView->setHeaderLabels({text(ids::kColumnNo) + QLatin1Char('.'), text(ids::kName),
                                   text(ids::kSize), text(ids::kFileLocation)});
    m_ignoreView->setColumnWidth(0, 50);
    m_ignoreView->setColumnWidth(1, 250);
    m_ignoreView->setColumnWidth(2, 80);
    m_ignoreView->setColumnWidth(3, 250);
    fitIgnoreColumns();
    layout->addWidget(m_ignoreView, 1);

    m_removeItems = makeLink(text(ids::kRemoveItems), this);
    m_removeItems->setObjectName(QStringLiteral("ignoreRemove"));
    connect(m_removeItems, &QLabel::linkActivated, this, &GeneralSettingsPage::OnRemoveIgnoreItems);
    return tab;
}

int GeneralSettingsPage::currentTab() const
{
    return m_stack->currentIndex();
}

void GeneralSettingsPage::selectTab(int tab)
{
    const bool dark = Theme::isDark();
    for (int i = 0; i < 3; ++i) {
        QPalette palette = m_tabs[i]->palette();
        const QColor face = i == tab ? (dark ? QColor(112, 112, 120) : QColor(228, 241, 251))
                                     : (dark ? QColor(50, 49, 54) : QColor(Qt::white));
        // Window is the role the automatic fill paints with, Button the one for the button's own
        // face; both get the colour so that the tab looks the same in either case.
        palette.setColor(QPalette::Button, face);
        palette.setColor(QPalette::Window, face);
        m_tabs[i]->setPalette(palette);
    }
    m_stack->setCurrentIndex(tab);
    m_generalReset->setVisible(tab == TabGeneral);
    // Reset has nothing to reset before the tab has its list.
    m_traceReset->setVisible(tab == TabEraseTraces && m_bTraceListReady);
    m_removeItems->setVisible(tab == TabIgnoreList);
}

void GeneralSettingsPage::OnGeneralTab()
{
    selectTab(TabGeneral);
}

void GeneralSettingsPage::OnEraseTracesTab()
{
    selectTab(TabEraseTraces);
    // Opened on this tab once (by the scan summary's link); the next opening starts on General.
    CVFESubDlg::m_bOpenGeneralTab = 1;
}

void GeneralSettingsPage::OnIgnoreListTab()
{
    selectTab(TabIgnoreList);
    // From now on SaveIgnoreFileList goes by the check marks of the rows.
    m_bIgnoreTabShown = true;
    // The file is the authority: entries added but not saved are dropped when it exists.
    auto& app = theApp();
    // No value leaves the list in memory in force. Rows already on show are then kept with their
    // check marks, and only an empty view is filled.
    if (std::optional<QStringList> entries = ReadIgnoreFileList(ignoreFilePath()))
        app.m_ignoreList = *entries;
    else if (m_nIgnoreRowCount > 0)
        return;
    reloadIgnoreRows();
}

// Makes one row for each entry in list order. Row i therefore stands for entry i, which removing
// and saving rely on. All rows come back checked and numbered from 1.
void GeneralSettingsPage::reloadIgnoreRows()
{
    m_ignoreView->clear();
    m_nIgnoreRowCount = 0;
    for (const QString& path : theApp().m_ignoreList)
        AddIgnoreListRow(path);
}

// Leaves the first entry selected: no verification, or total verification where nothing else is
// offered. Changing the algorithm therefore drops the earlier choice.
void GeneralSettingsPage::fillVerification(int algorithm)
{
    m_verification->clear();
    if (hasOnlyTotalVerification(algorithm)) {
        m_verification->addItem(text(ids::kTotalVerification));
    } else {
        m_verification->addItems({text(ids::kNoVerification), text(ids::kRandomVerification),
                                  text(ids::kTotalVerification)});
    }
    m_verification->setCurrentIndex(0);
}

void GeneralSettingsPage::OnAlgorithmChanged()
{
    fillVerification(m_algorithm->currentIndex());
}

void GeneralSettingsPage::OnGeneralReset()
{
    // Only the lists: nothing is stored until OK.
    m_language->setCurrentIndex(0);
    m_algorithm->setCurrentIndex(0);
    // Called directly because the algorithm list emits no change when it already stands at 0, and
    // the verification would then keep its old value.
    fillVerification(0);
    m_theme->setCurrentIndex(0);
}

void GeneralSettingsPage::ApplyGeneralSettings()
{
    auto& app = theApp();
    // No selection gives -1, which must not be stored; the value in force is kept, here and for
    // the two lists below.
    const int algorithm = m_algorithm->currentIndex() < 0 ? app.m_nAlgorithm : m_algorithm->currentIndex();
    // With the single entry the list's index is 0, which is the stored number for no verification.
    // Algorithm 13 therefore stores 2 whatever the index says.
    const int verification = hasOnlyTotalVerification(algorithm)
                                 ? kTotalVerification
                                 : (m_verification->currentIndex() < 0 ? app.m_nVerification
                                                                       : m_verification->currentIndex());
    const int theme = m_theme->currentIndex() < 0 ? app.m_nTheme : m_theme->currentIndex();
    // Compared before the change is applied, since afterwards app.m_nTheme may already be the new
    // number.
    const bool themeChanged = theme != app.m_nTheme;
    settings::applyDwordChanges(app, {{&CVantrellFileEraserApp::m_nAlgorithm, algorithm},
                            {&CVantrellFileEraserApp::m_nVerification, verification},
                            {&CVantrellFileEraserApp::m_nTheme, theme}});
    // The second test makes sure that the setting really took the new value; otherwise the windows
    // keep their look.
    if (themeChanged && app.m_nTheme == theme) {
        // The open windows take the new look at once.
        Theme::apply(theme);
        if (CVantrellFileEraserDlg* main = appServices().mainDialog)
            main->OnThemeChanged(theme);
    }
}

void GeneralSettingsPage::OnSettingsOk()
{
    auto& app = theApp();
    ApplyGeneralSettings();
    // Without its list (the catalogue was not ready) the tab writes nothing.
    const bool hadTraceList = m_bTraceListReady;
    // SaveTraceSettings stands on the left so that it runs in every case. It also clears
    // m_bTraceListReady, which is why the flag was copied before.
    const bool tracesWritten = SaveTraceSettings() && hadTraceList;
    const bool installationChanged = ApplyTraceInstallation();
    // Before the dialog closes, because it reads the check marks of the rows.
    SaveIgnoreFileList();
    const int language = m_language->currentIndex() < 0 ? -1 : m_language->currentData().toInt();
    const bool languagePending = language >= 0 && language != app.m_nLanguage;
    // The advice is given in the language set so far, not in the one just chosen; an unknown
    // number falls back to English.
    const int running = app.m_nLanguage >= 0 && app.m_nLanguage < int(std::size(kRestartAdvice)) ? app.m_nLanguage : 0;
    CVFESubDlg& dlg = dialog();
    // What the widgets hold was read above. Below, only local values, the application and the
    // dialog itself are used.
    dlg.done(CVFESubDlg::ResultOk);
    if (languagePending) {
        const RestartAdvice& advice = kRestartAdvice[running];
        if (ShowMessage(QString::fromUtf8(advice.caption), QString(), QString::fromUtf8(advice.text),
                        MB_ICON_INFORMATION, MB_LAYOUT_PROCEED_CANCEL) == IDOK) {
            // Stored only on Proceed and before quitting, so that the next start finds it.
            settings::applyDwordChanges(app, {{&CVantrellFileEraserApp::m_nLanguage, language}});
            quitHandler()();
            // The program is ending, so the traces page does not start another scan.
            return;
        }
        // Cancel: the language stays as it was.
    }
    // The traces page shows the selection just saved.
    if (tracesWritten || installationChanged)
        RebuildTracesPage(dlg.parentWidget());
}

void GeneralSettingsPage::AddIgnoreListRow(const QString& path)
{
    ++m_nIgnoreRowCount;
    const QFileInfo info(path);
    // A folder has no useful size of its own, so its content is added up while the row is made.
    // QFileInfo gives 0 for a file that no longer exists.
    const int64_t size = info.isDir() ? GetFolderSize(path, true) : info.size();
    auto* row = new QTreeWidgetItem(m_ignoreView);
    row->setText(0, QStringLiteral("%1 .").arg(m_nIgnoreRowCount));
    row->setText(1, info.fileName());
    row->setText(2, DisplaySize(size));
    row->setText(3, path);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // The mark is read in two ways: the remove link takes checked rows out of the list, while OK
    // keeps them and drops the unchecked ones.
    row->setCheckState(0, Qt::Checked);
    fitIgnoreColumns();
}

void GeneralSettingsPage::fitIgnoreColumns()
{
    // The number (with its check box) and the size are never cut: those columns grow to their
    // widest row or title; the name and the location take what is left.
    for (int c : {0, 2}) {
        // QTreeView makes sizeHintForColumn protected, while its base class has it public. The
        // call is virtual, so the tree's own version still answers.
        const int needed = std::max(static_cast<const QAbstractItemView*>(m_ignoreView)->sizeHintForColumn(c),
                                    m_ignoreView->header()->sectionSizeHint(c));
        // Columns only grow: a width of 50 with 64 needed becomes 64, with 40 needed it stays 50.
        // A column the user has widened keeps its width.
        if (m_ignoreView->columnWidth(c) < needed)
            m_ignoreView->setColumnWidth(c, needed);
    }
}

bool GeneralSettingsPage::AddIgnorePath(const QString& chosen)
{
    // Brings the path to one spelling before it is tested and stored: "/data/x/../y/" becomes
    // "/data/y".
    const QString path = chosen.isEmpty() ? chosen : QDir::cleanPath(chosen);
    // A path that does not exist is no folder and is tested as a file.
    const bool folder = QFileInfo(path).isDir();
    // Not the root of the file system or of a mounted volume, and only what an erasure could
    // reach at all: ignoring a protected place would change nothing.
    const bool accepted = !path.isEmpty() && path != QLatin1String("/")
                          && !ProtectedPaths::current().isNeverAJob(path)
                          && CanErasePath(path, folder ? 1 : 0, theApp().m_nEraseSource);
    if (!accepted) {
        ShowMessage(theApp().m_strAppTitle, QString(), LoadStringCurrent(ids::kRootOrSystemItem),
                    MB_ICON_WARNING, MB_LAYOUT_OK);
        return false;
    }
    // List and view grow together so that row i stays entry i. The entry is only in memory until
    // SaveIgnoreFileList runs.
    theApp().m_ignoreList.append(path);
    AddIgnoreListRow(path);
    return true;
}

void GeneralSettingsPage::OnAddIgnoreItem()
{
    QString path;
    if (!BrowseForFolder(&path, InterfaceTexts()))
        return;
    // The result is not needed here, since a refused path has already been reported to the user.
    AddIgnorePath(path);
}

void GeneralSettingsPage::OnRemoveIgnoreItems()
{
    const QString caption = text(ids::kRemoveItems);
    if (m_ignoreView->topLevelItemCount() == 0) {
        ShowMessage(caption, QString(), text(ids::kNothingToRemove), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    QStringList kept;
    bool anyChecked = false;
    auto& list = theApp().m_ignoreList;
    // Collects the entries whose rows are not checked: of A, B and C with B checked, A and C are
    // kept. Rows beyond the end of the list have no entry and are passed over.
    for (int i = 0; i < m_ignoreView->topLevelItemCount(); ++i) {
        if (m_ignoreView->topLevelItem(i)->checkState(0) == Qt::Checked)
            anyChecked = true;
        else if (i < list.size())
            kept.append(list.at(i));
    }
    // Leaves before the list is replaced, so nothing has changed.
    if (!anyChecked) {
        ShowMessage(caption, QString(), text(ids::kSelectItemToRemove), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    list = kept;
    // Must come before saving, which goes by the check marks. With the old rows, A and C would be
    // compared with the unchecked rows of A and B, and both would be lost.
    reloadIgnoreRows();
    // A removal is written at once and does not wait for OK.
    SaveIgnoreFileList();
    m_ignoreView->setFocus();
}

void GeneralSettingsPage::SaveIgnoreFileList()
{
    auto& list = theApp().m_ignoreList;
    // An unchecked row leaves the list; an entry without a row (the tab was not shown) stays.
    if (m_bIgnoreTabShown) {
        QStringList kept;
        for (int i = 0; i < list.size(); ++i) {
            const QTreeWidgetItem* row = m_ignoreView->topLevelItem(i);
            if (!row || row->checkState(0) == Qt::Checked)
                kept.append(list.at(i));
        }
        list = kept;
    }
    // The folder may not exist yet, and a file cannot be created without it.
    QDir().mkpath(QFileInfo(ignoreFilePath()).absolutePath());
    WriteIgnoreFileList(ignoreFilePath(), list);
}
