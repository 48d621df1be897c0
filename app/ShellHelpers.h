#pragma once
// Small shell services for the pages: choosing a file or folder, shortening an over-long path
// for display, the type name of a file or folder, the path forms of the long-path helpers, and
// the icon-id -> image-index lookup of the trace trees.
//
// Paths are native Linux paths. The "\\?\" prefix and short (8.3) names do not exist here: the
// helpers that add or use them return the path unchanged.
//
// The browse dialog belongs to the GUI: ui/ installs an IFolderPicker (tests install a fake).

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct LanguageTexts;

class IFolderPicker
{
public:
    virtual ~IFolderPicker() = default;
    // Shows a dialog titled title in which the user picks one existing file or folder; the
    // chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> pickFileOrFolder(const QString& title) = 0;
    // The same dialog, in which the user may pick several files and folders at once; the
    // chosen paths in the dialog's order, or nothing when the user cancelled. A picker that
    // takes one entry at a time answers with that one.
    virtual std::optional<QStringList> pickFilesAndFolders(const QString& title)
    {
        const std::optional<QString> one = pickFileOrFolder(title);
        if (!one)
            return std::nullopt;
        return QStringList{*one};
    }
};

void SetFolderPicker(IFolderPicker* picker);
IFolderPicker* GetFolderPicker();

// Shows the browse dialog (title: ids::kSelectFileOrFolder in the UI language) through the installed picker.
// On a choice writes the path into *path and returns true; on cancel (or with no picker)
// returns false and leaves *path as it was. The dialog's title is in the language of texts.
bool BrowseForFolder(QString* path, const LanguageTexts& texts);
// The same with several files and folders: on a choice writes the paths into *paths (none
// empty) and returns true.
bool BrowseForFilesAndFolders(QStringList* paths, const LanguageTexts& texts);

// A display form of a path of more than 258 characters: the head of the path, "..." and the
// tail from the last '/', 258 characters in all, so the file name stays visible. A path of 258
// characters or fewer is returned unchanged; a tail of more than 255 characters gives "..."
// and the last 255 characters.
QString ShortenPathWithEllipsis(const QString& path);

// The desktop's description of the type of an existing file or folder (as a file manager's
// type column shows it); empty when the path does not exist.
QString GetShellTypeName(const QString& path);

// One icon of the trace trees' image list: icon id and the index of its image.
struct IconImageEntry
{
    int iconId = 0;
    int imageIndex = 0;
    std::unique_ptr<IconImageEntry> next;
};

// The icon ids of the trace trees in the order their images are appended: 605, 604, 610, 603
// first and 558 (the trace-leaf icon) last.
const std::vector<int>& TreeIconIds();
