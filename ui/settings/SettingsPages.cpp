/*
 * Registers the factories that build pages for the settings dialog and opens two of them, search
 * and cloud. FramedPage adapts a plain widget with a finished signal to the SettingsPage
 * interface. Both openers call InstallSettingsPages first, because the dialog builds a page from
 * the factory registered under its number.
 */
#include "ui/settings/SettingsPages.h"

#include "app/VantrellFileEraserApp.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/CloudPage.h"
#include "ui/settings/DatabasePage.h"
#include "ui/settings/ProcessCompletedPage.h"
#include "ui/settings/ScheduleNowPage.h"
#include "ui/settings/SearchPage.h"
#include "ui/settings/SettingsPage.h"

#include <QVBoxLayout>

namespace {

// A page widget that ends its run through a finished(int) signal, shown in the dialog's frame.
template <typename Inner>
class FramedPage : public SettingsPage
{
public:
    // Inner must offer a static title() and a finished(int) signal. The frame takes ownership of
    // inner by becoming its parent.
    FramedPage(CVFESubDlg& dialog, Inner* inner, QSize size) : SettingsPage(dialog), m_inner(inner), m_size(size)
    {
        setObjectName(inner->objectName() + QStringLiteral("Frame"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        inner->setParent(this);
        layout->addWidget(inner);
        QObject::connect(inner, &Inner::finished, &dialog, [&dialog](int result) { dialog.done(result); });
    }
    QString title() const override { return Inner::title(); }
    QSize dialogSize() const override { return m_size; }
    bool showsIcon() const override { return false; }

private:
    Inner* m_inner;
    QSize m_size;
};

} // namespace

int RunSearchPage(QWidget* parent)
{
    InstallSettingsPages();
    return CVFESubDlg::runPage(CVFESubDlg::PageSearch, parent);
}

int RunCloudPage(QWidget* parent, const std::function<void(int)>& onCloudState)
{
    InstallSettingsPages();
    // The number is set before the dialog is constructed and the page is looked up right after, so
    // the cloudState connection stands before exec starts.
    theApp().m_nSettingsPage = CVFESubDlg::PageCloud;
    CVFESubDlg dialog(parent);
    if (onCloudState)
        if (auto* page = dialog.findChild<CloudPage*>())
            QObject::connect(page, &CloudPage::cloudState, &dialog, [onCloudState](int c) { onCloudState(c); });
    return dialog.exec();
}

void InstallSettingsPages()
{
    CVFESubDlg::registerPage(CVFESubDlg::PageSearch, [](CVFESubDlg& d) -> SettingsPage* {
        return new FramedPage<SearchPage>(d, new SearchPage(theApp()), QSize(SearchPage::kMinimumWidth,
                                                                              SearchPage::kMinimumHeight));
    });
    CVFESubDlg::registerPage(CVFESubDlg::PageCloud, [](CVFESubDlg& d) -> SettingsPage* {
        return new FramedPage<CloudPage>(d, new CloudPage(theApp()), QSize(CloudPage::kMinimumWidth,
                                                                           CloudPage::kMinimumHeight));
    });
    DatabasePage::install();
    ScheduleNowPage::install();
    ProcessCompletedPage::install();
    // Hands over RunSearchPage, which itself calls InstallSettingsPages again, so each step here
    // must stand being repeated.
    CEraseFileFolderDlg::setSearchPageRunner(&RunSearchPage);
}
