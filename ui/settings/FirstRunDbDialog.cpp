/*
 * Collects the database connection on the first run and stores it once the server has taken it.
 * The constructor fills the fields from the environment or from fixed values; onNext turns away
 * empty fields and hands the rest to connectAndStore, which connects, creates the database and
 * writes the settings, in that order. A start without a screen goes through
 * acceptEnvironmentDefaults into the same function with its messages off. The dialog ends with
 * kResultStored after the settings were written and with kResultClosed when it is rejected.
 */
#include "ui/settings/FirstRunDbDialog.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FirstRunDbDialog::FirstRunDbDialog(CVantrellFileEraserApp& app, QWidget* parent)
    : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("firstRunDbDialog"));
    setWindowTitle(app.m_strAppTitle);
    setModal(true);

    // Filled by position: name, host, port, user, password. The password starts empty, and onNext
    // refuses an empty one, so the user has to type it.
    Defaults d{QStringLiteral("VantrellFileDB"), QStringLiteral("127.0.0.1"), QStringLiteral("3306"),
               QStringLiteral("root"), QString()};
    Defaults env;
    // The environment replaces all five values together or none, because environmentDefaults
    // writes its result only when the set is complete.
    if (environmentDefaults(&env))
        d = env;

    auto* heading = new QLabel(LoadStringCurrent(ids::kSetDatabaseInformation), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);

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

    auto* form = new QFormLayout;
    form->addRow(LoadStringCurrent(ids::kDatabaseName) + QLatin1Char(':'), m_name);
    form->addRow(LoadStringCurrent(ids::kHost), m_host);
    form->addRow(LoadStringCurrent(ids::kPort), m_port);
    form->addRow(LoadStringCurrent(ids::kUsername), m_user);
    form->addRow(LoadStringCurrent(ids::kPassword), m_password);

    auto* reset = new QPushButton(LoadStringCurrent(ids::kReset), this);
    reset->setObjectName(QStringLiteral("reset"));
    reset->setFlat(true);
    auto* next = new QPushButton(LoadStringCurrent(ids::kNext), this);
    next->setObjectName(QStringLiteral("next"));
    next->setDefault(true);
    connect(reset, &QPushButton::clicked, this, &FirstRunDbDialog::onReset);
    connect(next, &QPushButton::clicked, this, &FirstRunDbDialog::onNext);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(next);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(520, 360);
}

bool FirstRunDbDialog::environmentDefaults(Defaults* out)
{
    Defaults d;
    d.host = qEnvironmentVariable("VANTRELL_DEFAULT_DB_HOST");
    d.port = qEnvironmentVariable("VANTRELL_DEFAULT_DB_PORT");
    d.user = qEnvironmentVariable("VANTRELL_DEFAULT_DB_USER");
    d.name = qEnvironmentVariable("VANTRELL_DEFAULT_DB_NAME");
    const QString passwordFile = qEnvironmentVariable("VANTRELL_DEFAULT_DB_PASSWORD_FILE");
    if (d.host.isEmpty() || d.port.isEmpty() || d.user.isEmpty() || d.name.isEmpty()
        || passwordFile.isEmpty())
        return false;
    QFile f(passwordFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // trimmed() drops the line break an editor leaves at the end, so a file holding "abc" and a
    // newline gives "abc". Spaces at either end go too.
    d.password = QString::fromUtf8(f.readAll()).trimmed();
    if (d.password.isEmpty())
        return false;
    // A null pointer asks only whether usable defaults exist.
    if (out)
        *out = d;
    return true;
}

bool FirstRunDbDialog::acceptEnvironmentDefaults(CVantrellFileEraserApp& app)
{
    Defaults d;
    // The server is not contacted unless the defaults are complete.
    return environmentDefaults(&d) && connectAndStore(app, d, true);
}

bool FirstRunDbDialog::connectAndStore(CVantrellFileEraserApp& app, const Defaults& d, bool quiet)
{
    StartupServices& s = startupServices();
    const int port = d.port.toInt();
    // Both services are optional: one that is not set counts as passed. The connection comes first
    // and creating the database second.
    if (s.connectDatabase && !s.connectDatabase(app, d.host, d.user, d.password, unsigned(port))) {
        if (!quiet)
            ShowMessage(LoadStringCurrent(ids::kConnectionFailed), QString(),
                        LoadStringCurrent(ids::kDbConnectionFailed), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return false;
    }
    if (s.createDatabase && !s.createDatabase(app, d.name)) {
        if (!quiet)
            ShowMessage(app.m_strAppTitle, QString(), LoadStringCurrent(ids::kDbNotCreated), MB_ICON_INFORMATION,
                        MB_LAYOUT_OK);
        return false;
    }
    // Reached only when neither step failed, so a refused entry leaves the settings stored before
    // as they were.
    app.WriteDatabaseSettings(d.name, d.host, port, d.user, d.password);
    return true;
}

void FirstRunDbDialog::onNext()
{
    struct Check
    {
        QLineEdit* edit;
        int captionId;
        int textId;
    };
    // In the order of the form, so the message is about the topmost empty field. The first hit
    // ends the click: one message at a time.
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
    const Defaults d{m_name->text(), m_host->text(), m_port->text(), m_user->text(), m_password->text()};
    // On failure the dialog stays open with the text as typed, ready to be corrected.
    if (connectAndStore(m_app, d, false))
        done(kResultStored);
}

void FirstRunDbDialog::onReset()
{
    // Empties the fields rather than bringing back the values the constructor filled in.
    for (QLineEdit* e : {m_name, m_host, m_port, m_user, m_password})
        e->clear();
}

// QDialog sends Escape and the window's close button here; without the override the caller would
// get QDialog::Rejected.
void FirstRunDbDialog::reject()
{
    done(kResultClosed);
}
