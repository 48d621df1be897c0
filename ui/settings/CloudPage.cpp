/*
 * Lays out the cloud account form and turns its two actions into calls of cloudaccount::Connect
 * and cloudaccount::Logout, which do the storing, the login request and the change of
 * m_bCloudSession. The page itself reports the result through the coloured status line, the
 * cloudState and finished signals and a message box. The session flag is read once, in the
 * constructor, so a page object keeps the button and the field locking of the state it was opened
 * in.
 */
#include "ui/settings/CloudPage.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"
#include "ui/UiResourceSet.h"
#include "ui/settings/CloudAccount.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor kConnectedColour(34, 139, 34);
const QColor kDisconnectedColour(255, 0, 0);
} // namespace

CloudPage::CloudPage(CVantrellFileEraserApp& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("cloudPage"));
    const bool connected = m_app.m_bCloudSession;

    // With no stored host the production host is filled in. Connect compares the whole text, so
    // even an added blank ends in InvalidUrl.
    m_host = new QLineEdit(m_app.m_strCloudHost.isEmpty() ? CVantrellFileEraserApp::CloudProductionHost()
                                                          : m_app.m_strCloudHost,
                           this);
    m_host->setObjectName(QStringLiteral("ctl463"));
    m_user = new QLineEdit(m_app.m_strCloudUserId, this);
    m_user->setObjectName(QStringLiteral("ctl468"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("ctl469"));
    m_password->setEchoMode(QLineEdit::Password);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("ctl448"));
    m_status->setFont(UiResourceSet::get().font(UiResourceSet::FontSmallHeading));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(13);
    grid->setVerticalSpacing(12);
    grid->setColumnMinimumWidth(0, 102);
    const QString labels[] = {LoadStringCurrent(ids::kCloudUrl), LoadStringCurrent(ids::kCloudUserId),
                              LoadStringCurrent(ids::kPassword), LoadStringCurrent(ids::kStatus)};
    // Runs parallel to labels: entry n of both arrays makes row n. A further field needs an entry
    // in each and a higher loop bound.
    QWidget* fields[] = {m_host, m_user, m_password, m_status};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(labels[row], this), row, 0);
        grid->addWidget(fields[row], row, 1);
    }
    grid->setColumnStretch(1, 1);

    // Only the button of the state the page opens in exists.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    // Stands for whichever button gets made, for the shared width and layout code below. The
    // member of the other button stays null, so loginButton() returns null on a page opened while
    // connected.
    QPushButton* button = nullptr;
    if (connected) {
        m_logout = button = new QPushButton(LoadStringCurrent(ids::kCloudLogout), this);
        m_logout->setObjectName(QStringLiteral("ctl474"));
        connect(m_logout, &QPushButton::clicked, this, &CloudPage::OnCloudLogout);
    } else {
        m_login = button = new QPushButton(LoadStringCurrent(ids::kCloudLoginButton), this);
        m_login->setObjectName(QStringLiteral("ctl471"));
        connect(m_login, &QPushButton::clicked, this, &CloudPage::OnCloudConnect);
    }
    button->setMinimumWidth(m_app.m_nLanguage == 4 ? 110 : 90);
    bottom->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 16, 15);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(bottom);

    showStatus(LoadStringCurrent(connected ? ids::kCloudConnected : ids::kCloudDisconnected), connected);
    for (QLineEdit* e : {m_host, m_user, m_password})
        e->setEnabled(!connected);
}

QString CloudPage::title()
{
    return LoadStringCurrent(ids::kCloudConnectTitle);
}

// Changes only the label. The palette is copied and put back with one role altered, so the label's
// other colours stay as they were.
void CloudPage::showStatus(const QString& text, bool connected)
{
    m_status->setText(text);
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, connected ? kConnectedColour : kDisconnectedColour);
    m_status->setPalette(pal);
}

// Blocks until Connect returns; by then the session flag is already settled, and what is left here
// is to show the outcome.
void CloudPage::OnCloudConnect()
{
    const cloudaccount::ConnectResult r =
        cloudaccount::Connect(m_app, m_host->text(), m_user->text(), m_password->text());
    switch (r.outcome) {
    // Connect gave up before changing anything, so the status line stays and no cloudState is
    // sent.
    case cloudaccount::Outcome::InvalidUrl:
        ShowMessage(LoadStringCurrent(ids::kCloudInvalidUrl), QString(), LoadStringCurrent(ids::kCloudInvalidUrlText),
                    MB_ICON_WARNING, MB_LAYOUT_OK);
        return;
    case cloudaccount::Outcome::Success:
        showStatus(QStringLiteral("Connected"), true);
        emit cloudState(1);
        // Nothing after this signal uses a member of the page; the message box needs only string
        // table texts.
        emit finished(kResultDone);
        ShowMessage(LoadStringCurrent(ids::kCloudLoginSuccessful), QString(),
                    LoadStringCurrent(ids::kCloudLoginSuccessfulText), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    case cloudaccount::Outcome::WrongCredentials:
        showStatus(r.reply, false);
        emit cloudState(0);
        ShowMessage(LoadStringCurrent(ids::kCloudInvalidCredentials), QString(),
                    LoadStringCurrent(ids::kCloudInvalidCredentialsText), MB_ICON_WARNING, MB_LAYOUT_OK);
        return;
    case cloudaccount::Outcome::Failed:
        // The raw reply becomes the status text. An empty reply also lands here and blanks the
        // line, which leaves the message box as the only explanation.
        showStatus(r.reply, false);
        emit cloudState(0);
        ShowMessage(m_app.m_strAppTitle, QString(), LoadStringCurrent(ids::kCloudNoInternet), MB_ICON_INFORMATION,
                    MB_LAYOUT_OK);
        return;
    }
}

void CloudPage::OnCloudLogout()
{
    // Any answer other than Yes leaves the account and the page untouched.
    if (ShowMessage(LoadStringCurrent(ids::kCloudLogout), QString(), LoadStringCurrent(ids::kCloudLogoutQuestion),
                    MB_ICON_QUESTION, MB_LAYOUT_YES_NO)
        != IDYES)
        return;
    cloudaccount::Logout(m_app);
    showStatus(LoadStringCurrent(ids::kCloudDisconnected), false);
    emit cloudState(0);
    emit finished(kResultDone);
}
