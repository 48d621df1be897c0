#pragma once
// The browse dialog of BrowseForFolder: a Qt file dialog in which the user may choose an existing
// file or an existing folder (the Choose button takes the selected entry, whatever its kind), or,
// for BrowseForFilesAndFolders, several files and folders at once (Ctrl and Shift with a click).
// install() makes it the picker of the core for the life of the process.

#include "app/ShellHelpers.h"

class QWidget;

class FolderPicker : public IFolderPicker
{
public:
    explicit FolderPicker(QWidget* owner = nullptr) : m_owner(owner) {}
    std::optional<QString> pickFileOrFolder(const QString& title) override;
    std::optional<QStringList> pickFilesAndFolders(const QString& title) override;
    static void install();

private:
    QWidget* m_owner;
};
