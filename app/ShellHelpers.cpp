/*
 * Lets the user choose paths through an installed picker, prepares path and type texts for
 * display, and keeps the trace trees' icon lookup. The browse functions share one process-wide
 * picker pointer and fail until it is set. RecordIconImage builds the list that ImageIndexOfIcon
 * searches.
 */
#include "app/ShellHelpers.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <atomic>

namespace {

constexpr int kShortLength = 258;

// Not owned: nothing here deletes the picker, so it must outlive its use here.
std::atomic<IFolderPicker*> g_picker{nullptr};

} // namespace

void SetFolderPicker(IFolderPicker* picker)
{
    g_picker.store(picker);
}

IFolderPicker* GetFolderPicker()
{
    return g_picker.load();
}

bool BrowseForFolder(QString* path, const LanguageTexts& texts)
{
    IFolderPicker* picker = g_picker.load();
    if (!picker || !path)
        return false;
    const std::optional<QString> chosen = picker->pickFileOrFolder(texts.text(ids::kSelectFileOrFolder));
    if (!chosen || chosen->isEmpty())
        return false;
    *path = *chosen;
    return true;
}

bool BrowseForFilesAndFolders(QStringList* paths, const LanguageTexts& texts)
{
    IFolderPicker* picker = g_picker.load();
    if (!picker || !paths)
        return false;
    std::optional<QStringList> chosen = picker->pickFilesAndFolders(texts.text(ids::kSelectFileOrFolder));
    if (!chosen)
        return false;
    // An empty QString equals a null one, so both go; if nothing remains, the choice counts as
    // cancelled.
    chosen->removeAll(QString());
    if (chosen->isEmpty())
        return false;
    *paths = *chosen;
    return true;
}

QString ShortenPathWithEllipsis(const QString& path)
{
    if (path.size() <= kShortLength)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString tail = slash < 0 ? path : path.mid(slash);
    const QString dots = QStringLiteral("...");
    // With 300 characters and the last slash at index 280, the tail is 20 and head 235: 235 + 3 +
    // 20 = 258. Without a slash the tail is the whole path, so head is negative.
    const qsizetype head = kShortLength - (dots.size() + tail.size());
    if (head < 0)
        return dots + path.right(kShortLength - dots.size());
    return path.left(head) + dots + tail;
}

QString GetShellTypeName(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    static const QMimeDatabase db;
    return db.mimeTypeForFile(info).comment();
}

const std::vector<int>& TreeIconIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> v = {605, 604, 610, 603};
        auto add = [&v](int from, int to) {
            // The ranges contain 558 and 610, which are placed by hand; unfiltered, they would
            // appear twice.
            for (int id = from; id <= to; ++id)
                if (id != 605 && id != 604 && id != 610 && id != 603 && id != 558)
                    v.push_back(id);
        };
        add(478, 478);
        add(507, 509);
        add(512, 553);
        add(557, 596);
        add(606, 607);
        add(609, 615);
        add(617, 618);
        v.push_back(558);
        return v;
    }();
    return ids;
}

bool CVantrellFileEraserApp::RecordIconImage(int iconId, int imageIndex)
{
    auto entry = std::make_unique<IconImageEntry>();
    entry->iconId = iconId;
    entry->imageIndex = imageIndex;
    // Pointing at the owning pointer itself lets an empty list and a longer one share the same
    // append.
    std::unique_ptr<IconImageEntry>* slot = &m_pIconImageList;
    while (*slot)
        slot = &(*slot)->next;
    *slot = std::move(entry);
    return true;
}

// Searches from the oldest entry, so the first record of a repeated id wins; -1 when there is
// none.
int CVantrellFileEraserApp::ImageIndexOfIcon(int iconId) const
{
    for (const IconImageEntry* e = m_pIconImageList.get(); e; e = e->next.get())
        if (e->iconId == iconId)
            return e->imageIndex;
    return -1;
}
