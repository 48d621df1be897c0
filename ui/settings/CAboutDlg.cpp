/*
 * Builds the whole About box once, at construction, and lets it turn from the information page to
 * the license text. Both pages live in one layout: the information block starts shown and the
 * license list hidden, and ShowLicenseAgreement swaps their visibility. Nothing here switches
 * back, so from the license text the user can only close the box. The Close button and reject both
 * finish with Accepted, so the result does not tell how the box was closed.
 */
#include "ui/settings/CAboutDlg.h"
#include "ui/DialogKeyFilter.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"
#include "update/AutoUpdater.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("aboutBox"));
    setModal(true);
    new DialogKeyFilter(this);
    SetupAboutBox();
}

// Returns an empty list when the resource cannot be opened, which leaves the license view blank.
// Blank lines inside the text are kept as paragraph gaps.
QStringList CAboutDlg::licenseLines()
{
    QFile file(QStringLiteral(":/text/LICENSE"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final line end makes split add an empty last piece: "A\n\nB\n" gives "A", "", "B", "" and
    // returns the first three. An empty file gives one empty piece and so ends as an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void CAboutDlg::SetupAboutBox()
{
    const auto& app = theApp();
    const UiResourceSet& res = UiResourceSet::get();
    setWindowTitle(LoadStringCurrent(ids::kAbout));
    setMinimumSize(620, 410);
    setFont(res.font(UiResourceSet::FontText));
    setAutoFillBackground(true);
    // The box keeps its white look in both themes.
    QPalette white = palette();
    // Without a color group, setColor covers active, inactive and disabled alike, so the colors
    // hold when the box loses focus.
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    white.setColor(QPalette::Text, Qt::black);
    white.setColor(QPalette::Button, QColor(245, 245, 245));
    white.setColor(QPalette::ButtonText, Qt::black);
    setPalette(white);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 6, 10, 10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(Theme::image(QStringLiteral("app_icon"), QSize(18, 18)));
    titleRow->addWidget(icon);
    m_title = new QLabel(LoadStringCurrent(ids::kAbout), this);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    outer->addLayout(titleRow);

    m_info = new QWidget(this);
    auto* infoRow = new QHBoxLayout(m_info);
    auto* picture = new QLabel(m_info);
    picture->setObjectName(QStringLiteral("aboutPicture"));
    picture->setPixmap(Theme::image(QStringLiteral("logo_light"), QSize(180, 180)));
    picture->setAlignment(Qt::AlignTop);
    infoRow->addWidget(picture);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    // Next free grid row, shared by reference with both lambdas below. Each block and each spacer
    // must advance it once, or later labels land on top of earlier ones.
    int row = 0;
    // Spans both columns and returns the label so that the caller can name it or turn on wrapping.
    auto heading = [&](const QString& text, int slot) {
        auto* label = new QLabel(text, m_info);
        label->setFont(res.font(slot));
        grid->addWidget(label, row++, 0, 1, 2);
        return label;
    };
    // The caption must be placed before the value, because only the second addWidget moves row on.
    auto pair = [&](int labelId, const QString& value, const char* name) {
        grid->addWidget(new QLabel(LoadStringCurrent(labelId) + QLatin1Char(':'), m_info), row, 0);
        auto* v = new QLabel(value, m_info);
        v->setObjectName(QLatin1String(name));
        v->setWordWrap(true);
        grid->addWidget(v, row++, 1);
    };
    heading(LoadStringCurrent(ids::kAppTitle), UiResourceSet::FontHeading)->setObjectName(QStringLiteral("productName"));
    heading(LoadStringCurrent(ids::kAboutNotice), UiResourceSet::FontText)->setWordWrap(true);
    grid->setRowMinimumHeight(row++, 10);
    heading(LoadStringCurrent(ids::kProductInformation), UiResourceSet::FontHeading);
    pair(ids::kEdition, LoadStringCurrent(ids::kEditionName), "editionValue");
    // The version the update check compares: one source for both.
    pair(ids::kVersion, CAutoUpdater::InstalledVersionText(), "versionValue");
    grid->setRowMinimumHeight(row++, 10);
    heading(LoadStringCurrent(ids::kSystemInformation), UiResourceSet::FontHeading);
    // The name is kept with the line end it is stored with; it is shown without it.
    QString osName = app.m_strOsName;
    // Works on a copy, one character per pass: "Name\r\n" becomes "Name\r", then "Name". An empty
    // name ends the loop at once.
    while (osName.endsWith(u'\n') || osName.endsWith(u'\r'))
        osName.chop(1);
    pair(ids::kOsName, osName, "osNameValue");
    pair(ids::kVersion, app.m_strOsVersion, "osVersionValue");
    // Here row is one past the last used row (10, after rows 0 to 9), so this empty row takes the
    // spare height and the text stays packed at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    infoRow->addLayout(grid, 1);
    outer->addWidget(m_info, 1);

    m_licenseView = new QListWidget(this);
    m_licenseView->setObjectName(QStringLiteral("licenseView"));
    // Shares the stretch of 1 with the information block; a hidden widget takes no layout space,
    // so whichever page is shown fills the area.
    m_licenseView->hide();
    outer->addWidget(m_licenseView, 1);

    // The "#" target only makes the text a link: the label emits linkActivated and the slot does
    // the work. Escaping keeps characters such as & or < in a translation from being read as
    // markup.
    m_support = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(LoadStringCurrent(ids::kContactSupport).toHtmlEscaped()), this);
    m_support->setObjectName(QStringLiteral("contactSupport"));
    connect(m_support, &QLabel::linkActivated, this, &CAboutDlg::OnContactSupport);
    outer->addWidget(m_support, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_viewLicense = new QPushButton(LoadStringCurrent(ids::kViewUserLicense), this);
    m_viewLicense->setObjectName(QStringLiteral("viewLicense"));
    m_viewLicense->setMinimumSize(170, 25);
    // Push buttons in a QDialog are auto-default, which lets Enter click them; both buttons turn
    // that off.
    m_viewLicense->setAutoDefault(false);
    connect(m_viewLicense, &QPushButton::clicked, this, &CAboutDlg::ShowLicenseAgreement);
    buttons->addWidget(m_viewLicense);
    m_close = new QPushButton(LoadStringCurrent(ids::kClose), this);
    m_close->setObjectName(QStringLiteral("aboutClose"));
    m_close->setMinimumSize(100, 25);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    buttons->addWidget(m_close);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    m_close->setFocus();
}

void CAboutDlg::ShowLicenseAgreement()
{
    m_info->hide();
    m_support->hide();
    m_viewLicense->hide();
    const QString title = LoadStringCurrent(ids::kLicenseAgreement);
    setWindowTitle(title);
    m_title->setText(title);
    // Clearing first keeps a repeated call from listing the text twice.
    m_licenseView->clear();
    m_licenseView->addItems(licenseLines());
    m_licenseView->show();
}

void CAboutDlg::OnContactSupport()
{
    theApp().OpenSupportPage();
}

// QDialog's close event comes through here. Calling done directly replaces the Rejected result
// that the base version would give.
void CAboutDlg::reject()
{
    // Only Close ends the box; the window system's close counts as Close.
    done(QDialog::Accepted);
}

// isVisibleTo ignores whether the box itself is on screen, so the answer is right even before the
// box is shown.
bool CAboutDlg::isLicenseView() const
{
    return m_licenseView && m_licenseView->isVisibleTo(this);
}
