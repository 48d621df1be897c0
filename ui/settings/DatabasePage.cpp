/*
 * Sets up the record database in a first step and offers the cloud login in a second, both on one
 * page whose widgets are all made in the constructor. Next checks the fields, connectAndStore
 * tries the connection, creates the database and hands the settings over for storing, and only
 * then does showStepTwo swap the visible half. From there a successful login or Skip ends the
 * dialog, each with its own result. The same connectAndStore also serves a set-up without any
 * page, fed from environment variables by acceptEnvironmentDefaults.
 */
#include "ui/settings/DatabasePage.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include "records/ErasureDatabase.h"
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"
#include "ui/settings/CloudAccount.h"
#include "ui/settings/CVFESubDlg.h"

#include <QFile>
#include <QFrame>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Has to run before the dialog is opened on PageDatabase, because switchPage returns false for a
// number without a factory. Calling it again just replaces the factory with an equal one.
void DatabasePage::install()
{
    CVFESubDlg::registerPage(CVFESubDlg::PageDatabase, [](CVFESubDlg& d) { return new DatabasePage(d, theApp()); });
}

DatabasePage::DatabasePage(CVFESubDlg& dialog, CVantrellFileEraserApp& app)
    : SettingsPage(dialog), m_app(app)
{
    setObjectName(QStringLiteral("databasePage"));

    // The values follow the member order of Defaults: name, host, port, user, password. The
    // password starts empty and onNext refuses an empty one, so without environment defaults the
    // user has to type it.
    Defaults d{QStringLiteral("VantrellFileDB"), QStringLiteral("127.0.0.1"), QStringLiteral("3306"),
               QStringLiteral("root"), QString()};
    // The environment replaces the built-in values as a whole or not at all: with four of its five
    // variables set, all the built-in values stay.
    Defaults env;
    if (environmentDefaults(&env))
        d = env;

    // The two step markers joined by a line, each with its caption below.
    auto marker = [this](const QString& digit, bool current) {
        // A radius of 14 on a 28 by 28 label gives a circle, so size and radius have to change
        // together. showStepTwo repeats the filled style for the second marker.
        auto* m = new QLabel(digit, this);
        m->setAlignment(Qt::AlignCenter);
        m->setFixedSize(28, 28);
        m->setStyleSheet(current ? QStringLiteral("QLabel{border-radius:14px;background:#1e90ff;color:white;font-weight:bold;}")
                                 : QStringLiteral("QLabel{border-radius:14px;border:2px solid #a0a0a0;color:#a0a0a0;font-weight:bold;}"));
        return m;
    };
    auto* stepOneMarker = marker(QStringLiteral("1"), true);
    m_stepTwoMarker = marker(QStringLiteral("2"), false);
    m_stepTwoMarker->setObjectName(QStringLiteral("ctl448"));
    auto* joint = new QFrame(this);
    joint->setFixedSize(106, 2);
    joint->setStyleSheet(QStringLiteral("QFrame{background:#a0a0a0;}"));
    auto* markers = new QHBoxLayout;
    markers->addStretch();
    markers->addWidget(stepOneMarker);
    markers->addWidget(joint, 0, Qt::AlignVCenter);
    markers->addWidget(m_stepTwoMarker);
    markers->addStretch();
    auto* stepOneCaption = new QLabel(LoadStringCurrent(ids::kSetDatabaseInformation), this);
    auto* stepTwoCaption = new QLabel(LoadStringCurrent(ids::kCloudLogin), this);
    auto* captions = new QHBoxLayout;
    captions->addStretch();
    captions->addWidget(stepOneCaption);
    captions->addSpacing(40);
    captions->addWidget(stepTwoCaption);
    captions->addStretch();

    m_description = new QLabel(LoadStringCurrent(ids::kDbStepOneDescription), this);
    m_description->setObjectName(QStringLiteral("ctl452"));
    m_description->setWordWrap(true);
    m_description->setMinimumHeight(60);

    auto makeEdit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    m_name = makeEdit("databaseName", d.name);
    m_host = makeEdit("host", d.host);
    m_port = makeEdit("port", d.port);
    m_user = makeEdit("userName", d.user);
    m_password = makeEdit("password", d.password);
    m_password->setEchoMode(QLineEdit::Password);
    m_port->setMaximumWidth(110);

    // Step 1: the record store.
    m_stepOneArea = new QWidget(this);
    // Rows added to this layout become children of m_stepOneArea, although the edits were made
    // with the page as parent. That is why hiding the one area hides every field and caption of
    // the step.
    auto* form = new QFormLayout(m_stepOneArea);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(LoadStringCurrent(ids::kDatabaseName) + QLatin1Char(':'), m_name);
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(m_host, 1);
    hostRow->addWidget(new QLabel(QStringLiteral("Port"), this));
    hostRow->addWidget(m_port);
    form->addRow(QStringLiteral("Host"), hostRow);
    form->addRow(LoadStringCurrent(ids::kUsername), m_user);
    form->addRow(LoadStringCurrent(ids::kPassword), m_password);

    // Step 2: the cloud account, shown after the database is set up.
    m_cloudHost = makeEdit("cloudHost", CVantrellFileEraserApp::CloudProductionHost());
    m_cloudUser = makeEdit("cloudUserId", QString());
    m_cloudPassword = makeEdit("cloudPassword", QString());
    m_cloudPassword->setEchoMode(QLineEdit::Password);
    m_stepTwoArea = new QWidget(this);
    auto* cloudForm = new QFormLayout(m_stepTwoArea);
    cloudForm->setContentsMargins(0, 0, 0, 0);
    cloudForm->addRow(LoadStringCurrent(ids::kCloudUrl), m_cloudHost);
    cloudForm->addRow(LoadStringCurrent(ids::kCloudUserId), m_cloudUser);
    cloudForm->addRow(LoadStringCurrent(ids::kPassword), m_cloudPassword);
    m_stepTwoArea->hide();

    auto* reset = new QPushButton(LoadStringCurrent(ids::kReset), this);
    // showStepTwo finds the four buttons by their object names and uses the result without a null
    // test, so a name changed here must be changed there too.
    reset->setObjectName(QStringLiteral("reset"));
    reset->setFlat(true);
    auto* next = new QPushButton(LoadStringCurrent(ids::kNext), this);
    next->setObjectName(QStringLiteral("next"));
    next->setDefault(true);
    next->setMinimumWidth(90);
    // "Skip" reads the same in every language.
    auto* skip = new QPushButton(QStringLiteral("Skip"), this);
    skip->setObjectName(QStringLiteral("skip"));
    skip->setFlat(true);
    skip->hide();
    auto* connectButton = new QPushButton(LoadStringCurrent(ids::kCloudConnect), this);
    connectButton->setObjectName(QStringLiteral("connect"));
    connectButton->setMinimumWidth(90);
    connectButton->hide();
    connect(reset, &QPushButton::clicked, this, &DatabasePage::onReset);
    connect(next, &QPushButton::clicked, this, &DatabasePage::onNext);
    connect(skip, &QPushButton::clicked, this, &DatabasePage::onCloudSkip);
    connect(connectButton, &QPushButton::clicked, this, &DatabasePage::onCloudConnect);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(skip);
    buttons->addWidget(next);
    buttons->addWidget(connectButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(35, 20, 25, 15);
    layout->addLayout(markers);
    layout->addLayout(captions);
    layout->addSpacing(10);
    layout->addWidget(m_description);
    layout->addWidget(m_stepOneArea);
    layout->addWidget(m_stepTwoArea);
    layout->addStretch();
    layout->addLayout(buttons);
}

QString DatabasePage::title() const
{
    return m_app.m_strAppTitle;
}

// Runs once the database settings have been handed over for storing. The change goes one way:
// Reset and Next disappear, and no method here brings the first step back.
void DatabasePage::showStepTwo()
{
    m_stepTwo = true;
    m_stepTwoMarker->setStyleSheet(
        QStringLiteral("QLabel{border-radius:14px;background:#1e90ff;color:white;font-weight:bold;}"));
    m_description->setText(LoadStringCurrent(ids::kDbStepTwoDescription));
    m_stepOneArea->hide();
    for (const char* name : {"reset", "next"})
        findChild<QPushButton*>(QLatin1String(name))->hide();
    m_stepTwoArea->show();
    for (const char* name : {"skip", "connect"})
        findChild<QPushButton*>(QLatin1String(name))->show();
    findChild<QPushButton*>(QStringLiteral("connect"))->setDefault(true);
}

// Uses the same Connect as the cloud page, but reports through the step marker and the dialog
// result. Every outcome except Success leaves the step open for another try or for Skip.
void DatabasePage::onCloudConnect()
{
    const cloudaccount::ConnectResult r =
        cloudaccount::Connect(m_app, m_cloudHost->text(), m_cloudUser->text(), m_cloudPassword->text());
    switch (r.outcome) {
    case cloudaccount::Outcome::InvalidUrl:
        ShowMessage(LoadStringCurrent(ids::kCloudInvalidUrl), QString(), LoadStringCurrent(ids::kCloudInvalidUrlText),
                    MB_ICON_WARNING, MB_LAYOUT_OK);
        return;
    case cloudaccount::Outcome::Success:
        // done() hides the dialog and sets its result, but exec() cannot return before this
        // handler does. The message is therefore shown over the closed dialog, and the opener gets
        // the result after it.
        dialog().done(kResultConnected);
        ShowMessage(LoadStringCurrent(ids::kCloudAccountConnected), QString(),
                    LoadStringCurrent(ids::kCloudConnectedText), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    case cloudaccount::Outcome::WrongCredentials:
        // Only rejected credentials turn the marker red; an unknown host or another failed reply
        // leaves it as it is.
        m_stepTwoMarker->setToolTip(LoadStringCurrent(ids::kCloudDisconnected));
        m_stepTwoMarker->setStyleSheet(
            QStringLiteral("QLabel{border-radius:14px;border:2px solid red;color:red;font-weight:bold;}"));
        ShowMessage(LoadStringCurrent(ids::kCloudInvalidCredentials), QString(),
                    LoadStringCurrent(ids::kCloudInvalidCredentialsText), MB_ICON_WARNING, MB_LAYOUT_OK);
        return;
    case cloudaccount::Outcome::Failed:
        ShowMessage(m_app.m_strAppTitle, QString(), LoadStringCurrent(ids::kCloudNoInternet), MB_ICON_INFORMATION,
                    MB_LAYOUT_OK);
        return;
    }
}

// Gives up the cloud login only. The database settings from the first step stay, and so do a user
// ID and password that an earlier failed Connect stored.
void DatabasePage::onCloudSkip()
{
    m_app.m_bCloudSession = false;
    dialog().done(kResultStored);
}

// Succeeds only with a complete set and writes to out as the last act, so a caller's values
// survive a failure. A null out turns the call into a mere test for a complete set. The port is
// checked for being present, not for being a number.
bool DatabasePage::environmentDefaults(Defaults* out)
{
    Defaults d;
    d.host = qEnvironmentVariable("VANTRELL_DEFAULT_DB_HOST");
    d.port = qEnvironmentVariable("VANTRELL_DEFAULT_DB_PORT");
    d.user = qEnvironmentVariable("VANTRELL_DEFAULT_DB_USER");
    d.name = qEnvironmentVariable("VANTRELL_DEFAULT_DB_NAME");
    const QString passwordFile = qEnvironmentVariable("VANTRELL_DEFAULT_DB_PASSWORD_FILE");
    // An unset variable reads as an empty string, so unset and set-but-empty count the same.
    if (d.host.isEmpty() || d.port.isEmpty() || d.user.isEmpty() || d.name.isEmpty()
        || passwordFile.isEmpty())
        return false;
    QFile f(passwordFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Trimming drops the line end that text files usually carry: "abc" plus a newline gives "abc".
    // Blanks at either end of a password are lost as well, and a file of nothing but white space
    // counts as no password.
    d.password = QString::fromUtf8(f.readAll()).trimmed();
    if (d.password.isEmpty())
        return false;
    if (out)
        *out = d;
    return true;
}

// Needs no page and shows no message of its own, since quiet is true. False means either an
// incomplete environment or a failed set-up; the caller cannot tell which.
bool DatabasePage::acceptEnvironmentDefaults(CVantrellFileEraserApp& app)
{
    Defaults d;
    return environmentDefaults(&d) && connectAndStore(app, d, true);
}

// Connects, creates the database and writes the settings, in that order, so a failure in either of
// the first two leaves the stored settings as they were. With quiet set, the return value is the
// only sign of a failure.
bool DatabasePage::connectAndStore(CVantrellFileEraserApp& app, const Defaults& d, bool quiet)
{
    StartupServices& s = startupServices();
    // Text that is not a number gives 0, and that 0 is passed on as the port: "3306" gives 3306,
    // "33x6" gives 0.
    const int port = d.port.toInt();
    // A hook that is not set counts as passed, here and for createDatabase below.
    if (s.connectDatabase && !s.connectDatabase(app, d.host, d.user, d.password, unsigned(port))) {
        if (!quiet)
            ShowMessage(LoadStringCurrent(ids::kConnectionFailed), QString(),
                        LoadStringCurrent(ids::kDbConnectionFailed), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return false;
    }
    // The store's notices speak the windows' language.
    if (appServices().db)
        appServices().db->setTextLanguage(InterfaceTexts().language);
    if (s.createDatabase && !s.createDatabase(app, d.name)) {
        if (!quiet)
            ShowMessage(app.m_strAppTitle, QString(), LoadStringCurrent(ids::kDbNotCreated), MB_ICON_INFORMATION,
                        MB_LAYOUT_OK);
        return false;
    }
    app.WriteDatabaseSettings(d.name, d.host, port, d.user, d.password);
    return true;
}

void DatabasePage::onNext()
{
    struct Check
    {
        QLineEdit* edit;
        int captionId;
        int textId;
    };
    // The order of the rows is the order of the checks. With host and password both empty, the
    // first click reports the host alone, and the password is reported after the host is filled
    // in. A field holding only blanks passes.
    const Check checks[] = {
        {m_name, ids::kDatabaseName, ids::kDbNameMissing},
        {m_host, ids::kEnterHostIp, ids::kDbHostMissing},
        {m_port, ids::kPortNumberRequired, ids::kDbPortMissing},
        {m_user, ids::kDbUsernameRequired, ids::kDbUserMissing},
        {m_password, ids::kEnterPassword, ids::kDbPasswordMissing},
    };
    for (const Check& c : checks) {
        if (c.edit->text().isEmpty()) {
            ShowMessage(LoadStringCurrent(c.captionId), QString(), LoadStringCurrent(c.textId),
                        MB_ICON_INFORMATION, MB_LAYOUT_OK);
            return;
        }
    }
    // All five members are strings, so a swapped pair would still compile; the order has to match
    // Defaults.
    const Defaults d{m_name->text(), m_host->text(), m_port->text(), m_user->text(), m_password->text()};
    if (connectAndStore(m_app, d, false))
        showStepTwo();
}

// Empties the fields instead of bringing back the defaults the page opened with, and leaves stored
// settings alone. Next would then first ask for the database name.
void DatabasePage::onReset()
{
    for (QLineEdit* e : {m_name, m_host, m_port, m_user, m_password})
        e->clear();
}
