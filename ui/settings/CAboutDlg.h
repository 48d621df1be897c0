#pragma once
// The About box: product name, a notice line, product information (edition, version), system
// information (operating system name and version), a link to the support page and the buttons
// View User License and Close. View User License turns the box into a viewer of the program's
// licence for the rest of that opening. Enter, Escape and Space do nothing: the box closes only
// with its Close button.

#include "app/ProductVersion.h"
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kVersion = kProductVersion;

    explicit CAboutDlg(QWidget* parent = nullptr);

    void ShowLicenseAgreement();
    void OnContactSupport();
    // The licence text, one entry a line (the program's built-in copy).
    static QStringList licenseLines();

    bool isLicenseView() const;
    QListWidget* licenseView() const { return m_licenseView; }
    QPushButton* licenseButton() const { return m_viewLicense; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* supportLink() const { return m_support; }

protected:
    void reject() override;

private:
    void SetupAboutBox();

    QWidget* m_info = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_support = nullptr;
    QPushButton* m_viewLicense = nullptr;
    QPushButton* m_close = nullptr;
    QListWidget* m_licenseView = nullptr;
};
