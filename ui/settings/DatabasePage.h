#pragma once
// The database page of the settings dialog, opened by the first run, in two steps. Step 1 asks for the database name, host,
// port, user name and password, checks that the server takes them (when the record store is
// there to ask), creates the database and stores the settings, the password protected for the
// user. Step 2 signs in to the cloud account or is skipped. Ends with 1 after a cloud login,
// 103 after Skip and 2 when the user closes it (in either step; what step 1 stored stays).

#include "ui/settings/SettingsPage.h"

class CVantrellFileEraserApp;
class QLabel;
class QLineEdit;

class DatabasePage : public SettingsPage
{
    Q_OBJECT

public:
    static constexpr int kResultConnected = 1;
    static constexpr int kResultStored = 103;
    static constexpr int kResultClosed = 2;

    // Registers page 9 with the settings dialog.
    static void install();

    DatabasePage(CVFESubDlg& dialog, CVantrellFileEraserApp& app);

    QString title() const override;
    QSize dialogSize() const override { return QSize(520, 460); }

    // The database that scripts/run started for the user (VANTRELL_DEFAULT_DB_HOST, _PORT,
    // _USER, _NAME and _PASSWORD_FILE), when all of it is set and the password file is readable.
    struct Defaults
    {
        QString name, host, port, user, password;
    };
    static bool environmentDefaults(Defaults* out);
    // Stores the environment's database without asking: for a start without a screen. False
    // when there are no such defaults or the server refused them.
    static bool acceptEnvironmentDefaults(CVantrellFileEraserApp& app);

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* hostEdit() const { return m_host; }
    QLineEdit* portEdit() const { return m_port; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* cloudHostEdit() const { return m_cloudHost; }
    QLineEdit* cloudUserEdit() const { return m_cloudUser; }
    QLineEdit* cloudPasswordEdit() const { return m_cloudPassword; }
    bool isOnStepTwo() const { return m_stepTwo; }

public slots:
    void onNext();
    void onReset();
    void onCloudConnect();
    void onCloudSkip();

private:
    // Checks the server and stores the settings; shows the page's messages unless quiet.
    static bool connectAndStore(CVantrellFileEraserApp& app, const Defaults& d, bool quiet);
    void showStepTwo();

    CVantrellFileEraserApp& m_app;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_stepTwoMarker = nullptr;
    QLineEdit* m_cloudHost = nullptr;
    QLineEdit* m_cloudUser = nullptr;
    QLineEdit* m_cloudPassword = nullptr;
    QWidget* m_stepOneArea = nullptr;
    QWidget* m_stepTwoArea = nullptr;
    bool m_stepTwo = false;
};
