#include "ui/settings/SettingsPages.h"

#include "app/VantrellFileEraserApp.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/settings/CloudPage.h"
#include "ui/settings/SearchPage.h"

#include <QDialog>
#include <QVBoxLayout>

namespace {

constexpr int kResultClosed = 2;

template <typename Page>
int runInDialog(QWidget* parent, Page* page, QDialog& dialog, int minWidth, int minHeight)
{
    dialog.setObjectName(page->objectName() + QStringLiteral("Dialog"));
    dialog.setWindowTitle(Page::title());
    dialog.setModal(true);
    dialog.setMinimumSize(minWidth, minHeight);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    QObject::connect(page, &Page::finished, &dialog, &QDialog::done);
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&dialog] { dialog.setResult(kResultClosed); });
    Q_UNUSED(parent);
    const int result = dialog.exec();
    return result == QDialog::Rejected ? kResultClosed : result;
}

} // namespace

int RunSearchPage(QWidget* parent)
{
    QDialog dialog(parent);
    auto* page = new SearchPage(theApp(), &dialog);
    return runInDialog(parent, page, dialog, SearchPage::kMinimumWidth, SearchPage::kMinimumHeight);
}

int RunCloudPage(QWidget* parent, const std::function<void(int)>& onCloudState)
{
    QDialog dialog(parent);
    auto* page = new CloudPage(theApp(), &dialog);
    if (onCloudState)
        QObject::connect(page, &CloudPage::cloudState, &dialog, [onCloudState](int c) { onCloudState(c); });
    return runInDialog(parent, page, dialog, CloudPage::kMinimumWidth, CloudPage::kMinimumHeight);
}

void InstallSettingsPages()
{
    CEraseFileFolderDlg::setSearchPageRunner(&RunSearchPage);
}
