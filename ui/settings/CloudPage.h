#pragma once
// The cloud account page of the settings dialog: shows whether the program is signed in to the
// cloud account, signs in (Login) or out (Logout). A successful login and a logout end the
// dialog; a failed login leaves the page open with what was typed.
//
// The stored password is never put back into the page: while signed in the fields are locked
// anyway, and a new login asks for the password again.

#include <QWidget>

class CVantrellFileEraserApp;
class QLabel;
class QLineEdit;
class QPushButton;

class CloudPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kResultDone = 1;
    static constexpr int kMinimumWidth = 470;
    static constexpr int kMinimumHeight = 280;

    explicit CloudPage(CVantrellFileEraserApp& app, QWidget* parent = nullptr);

    static QString title();

    QLineEdit* hostEdit() const { return m_host; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLabel* statusLine() const { return m_status; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* logoutButton() const { return m_logout; }

    void OnCloudConnect();
    void OnCloudLogout();

signals:
    void finished(int result);
    // The main window's cloud picture follows: 1 connected, 0 not.
    void cloudState(int connected);

private:
    void showStatus(const QString& text, bool connected);

    CVantrellFileEraserApp& m_app;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_logout = nullptr;
};
