#include "ui/FolderPicker.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "ui/InterfaceLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// A file dialog whose accept takes the selected files and folders (or, with nothing selected, the
// folder it shows) as the answer; QFileDialog itself takes only folders in its folder mode and
// only files in its files mode.
class FileOrFolderDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    QStringList chosen;

    void accept() override
    {
        QStringList selected = selectedFiles();
        if (selected.isEmpty())
            selected << directory().absolutePath();
        QStringList paths;
        for (const QString& path : selected) {
            if (!QFileInfo::exists(path))
                return;
            paths << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        }
        chosen = paths;
        QDialog::accept();
    }
};

void prepare(QFileDialog& dialog)
{
    // Qt's own dialog: the platform dialogs cannot take files and folders in one dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);   // no new-folder button, no renames
    dialog.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

std::optional<QString> FolderPicker::pickFileOrFolder(const QString& title)
{
    FileOrFolderDialog dialog(m_owner ? m_owner : QApplication::activeWindow(), title, QDir::homePath());
    prepare(dialog);
    // Folder mode lists folders and, without ShowDirsOnly, files too; accept() above takes either.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return dialog.chosen.first();
}

std::optional<QStringList> FolderPicker::pickFilesAndFolders(const QString& title)
{
    FileOrFolderDialog dialog(m_owner ? m_owner : QApplication::activeWindow(), title, QDir::homePath());
    dialog.setObjectName(QStringLiteral("filesAndFoldersPicker"));
    prepare(dialog);
    // The files mode selects several rows at once (folders among them: accept() above takes
    // them as they are; a double click still opens a folder).
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(LoadStringCurrent(ids::kAllFilesAndFolders) + QStringLiteral(" (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return dialog.chosen;
}

void FolderPicker::install()
{
    static FolderPicker picker;
    SetFolderPicker(&picker);
}
