#include "ui/FolderPicker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// A file dialog whose accept takes the selected file or folder (or, with nothing selected, the
// folder it shows) as the answer; QFileDialog itself takes only folders in its folder mode.
class FileOrFolderDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    QString chosen;

    void accept() override
    {
        const QStringList selected = selectedFiles();
        const QString path = selected.isEmpty() ? directory().absolutePath() : selected.first();
        if (!QFileInfo::exists(path))
            return;
        chosen = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        QDialog::accept();
    }
};

} // namespace

std::optional<QString> FolderPicker::pickFileOrFolder(const QString& title)
{
    FileOrFolderDialog dialog(m_owner ? m_owner : QApplication::activeWindow(), title, QDir::homePath());
    // Qt's own dialog: the platform dialogs cannot take files and folders in one dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Folder mode lists folders and, without ShowDirsOnly, files too; accept() above takes either.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.setOption(QFileDialog::ReadOnly, true);   // no new-folder button, no renames
    dialog.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return dialog.chosen;
}

void FolderPicker::install()
{
    static FolderPicker picker;
    SetFolderPicker(&picker);
}
