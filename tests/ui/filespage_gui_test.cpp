// The files-and-folders page: rows from drops and from the picker, the refusals of protected
// and root paths, Select All, and the hand-over of the checked rows to the erase list.

#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/ShellHelpers.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "app/EraseJobList.h"
#include "engine/ProtectedPaths.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/FolderPicker.h"
#include "ui/InterfaceLanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <vector>

// The built-in images and string tables live in an object library that a test links only
// through an archive: referencing its initializer pulls it in.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

struct MessageLog
{
    std::vector<MessageRequest> requests;
    MessageLog()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return int(IDOK);
        });
    }
    ~MessageLog() { SetMessagePresenter(nullptr); }
};

class FakePicker : public IFolderPicker
{
public:
    std::optional<QString> answer;
    int calls = 0;
    std::optional<QString> pickFileOrFolder(const QString&) override
    {
        ++calls;
        return answer;
    }
};

const char* const kSystemFilesText = "System files will not be added to the erasure list. You can erase user data only";
const char* const kRootText =
    "The selected file or folder is a part of  the root directory or the system directory.";

class FilesPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theApp().m_nLanguage = 0;
        theApp().m_nEraseSource = 6;
        theApp().FreeEraseItemList();
        root = home.path() + QStringLiteral("/Data");
        QDir().mkpath(root);
    }
    void TearDown() override
    {
        theApp().FreeEraseItemList();
        SetFolderPicker(nullptr);
    }
    QString writeFile(const QString& relative, qint64 size)
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }
    QStringList row(const CEraseFileFolderDlg& page, int i)
    {
        QStringList cols;
        QTreeWidgetItem* item = page.list()->topLevelItem(i);
        for (int c = 0; c < 5; ++c)
            cols << item->text(c);
        return cols;
    }

    testsupport::ScratchHome home;
    QString root;
};

} // namespace

TEST_F(FilesPageTest, DroppedFileAndFolderGiveRowsWithCountsAndSizes)
{
    MessageLog log;
    const QString file = writeFile(QStringLiteral("MixedCase Report.TXT"), 1536);
    writeFile(QStringLiteral("Tree/a.bin"), 1000);
    writeFile(QStringLiteral("Tree/Sub/b.bin"), 2000);
    writeFile(QStringLiteral("Tree/Sub/Deeper/c.bin"), 3000);
    QDir().mkpath(root + QStringLiteral("/Tree/Empty"));
    const QString folder = root + QStringLiteral("/Tree");

    CEraseFileFolderDlg page;
    page.resize(658, 500);
    page.show();
    EXPECT_FALSE(page.isListView());
    page.OnDropFiles({file, folder, file});

    EXPECT_TRUE(log.requests.empty());
    EXPECT_TRUE(page.isListView());
    ASSERT_EQ(page.rowCount(), 3);
    EXPECT_EQ(row(page, 0), (QStringList{"1 .", file, "0 ", "1 ", FormatSize(1536)}));
    EXPECT_EQ(row(page, 1), (QStringList{"2 .", folder, "3 ", "3 ", FormatSize(6000)}));
    EXPECT_EQ(row(page, 2), (QStringList{"3 .", file, "0 ", "1 ", FormatSize(1536)}))
        << "the same path twice gives two rows";
    EXPECT_EQ(theApp().m_selectedPaths, (QStringList{file, folder, file}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page.list()->topLevelItem(i)->checkState(0), Qt::Checked);
}

TEST_F(FilesPageTest, RowNumbersOfTwoDigitsAreNotCut)
{
    MessageLog log;
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << writeFile(QStringLiteral("n%1.txt").arg(i), 10);
    CEraseFileFolderDlg page;
    page.resize(658, 500);
    page.show();
    page.OnDropFiles(files);
    ASSERT_EQ(page.rowCount(), 12);
    QTreeWidget* list = page.list();
    EXPECT_EQ(list->topLevelItem(11)->text(0), QStringLiteral("12 ."));
    // The check box, the number and the item's margins all fit.
    EXPECT_GT(list->columnWidth(0), QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("12 ."))
                                        + list->style()->pixelMetric(QStyle::PM_IndicatorWidth));
}

TEST_F(FilesPageTest, ProtectedPathStopsTheDropAfterWhatCameBefore)
{
    MessageLog log;
    const QString first = writeFile(QStringLiteral("one.txt"), 10);
    const QString third = writeFile(QStringLiteral("three.txt"), 10);
    CEraseFileFolderDlg page;
    page.OnDropFiles({first, QStringLiteral("/usr/bin/env"), third});
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].mainText, QString::fromUtf8(kSystemFilesText));
    EXPECT_EQ(log.requests[0].iconId, int(MB_ICON_INFORMATION));
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(theApp().m_selectedPaths, QStringList{first});
    EXPECT_TRUE(page.isListView());
}

TEST_F(FilesPageTest, RootAndRefusedPathsAddNothing)
{
    const QStringList refused = {QStringLiteral("/"), QString(), home.path()};
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        MessageLog log;
        CEraseFileFolderDlg page;
        page.OnDropFiles({path});
        ASSERT_EQ(log.requests.size(), 1u);
        EXPECT_EQ(log.requests[0].mainText, QString::fromUtf8(kRootText));
        EXPECT_EQ(log.requests[0].iconId, int(MB_ICON_WARNING));
        EXPECT_EQ(page.rowCount(), 0);
        EXPECT_FALSE(page.isListView()) << "a refused drop leaves the page as it was";
        EXPECT_TRUE(theApp().m_selectedPaths.isEmpty());
    }
}

TEST_F(FilesPageTest, PageRefusesWhatTheRunRefusesWithTheSameReason)
{
    // One protection policy: a single file below the cache folder is refused when it is added,
    // with the reason the run would give; a user's file that merely mentions the database is
    // not.
    const QString cacheDir = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/app");
    QDir().mkpath(cacheDir);
    QFile cached(cacheDir + QStringLiteral("/thumb.png"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write("png");
    cached.close();
    const QString notes = writeFile(QStringLiteral("notes about MariaDB.txt"), 12);
    const QString dump = writeFile(QStringLiteral("mariadb/dump.sql"), 12);

    MessageLog log;
    CEraseFileFolderDlg page;
    page.OnDropFiles({notes, dump});
    EXPECT_TRUE(log.requests.empty());
    EXPECT_EQ(theApp().m_selectedPaths, (QStringList{notes, dump}));

    page.OnDropFiles({cached.fileName()});
    ASSERT_EQ(log.requests.size(), 1u);
    const int refusal =
        ProtectedPaths::current().chosenRefusal(cached.fileName(), false, EraseSourceFiles);
    ASSERT_NE(refusal, 0) << "the run refuses this file";
    EXPECT_EQ(log.requests[0].detailText, LoadStringCurrent(refusal)) << "the message says why";
    EXPECT_EQ(page.rowCount(), 2);
}

TEST_F(FilesPageTest, NamesWithOuterBlanksAreTheirOwnFiles)
{
    // "report.txt " and "report.txt" are two files; only the chosen one becomes a job.
    const QString chosen = writeFile(QStringLiteral("report.txt "), 10);
    const QString neighbour = writeFile(QStringLiteral("report.txt"), 10);
    const QString chosenFolder = root + QStringLiteral("/photos ");
    writeFile(QStringLiteral("photos /mine.jpg"), 10);
    writeFile(QStringLiteral("photos/holiday.jpg"), 10);
    MessageLog log;
    CEraseFileFolderDlg page;
    page.OnDropFiles({chosen, chosenFolder});
    EXPECT_TRUE(log.requests.empty());
    EXPECT_EQ(theApp().m_selectedPaths, (QStringList{chosen, chosenFolder}));
    ASSERT_TRUE(page.AddCheckedItems());
    QStringList paths;
    for (const EraseItemNode* n = theApp().EraseList().head(); n; n = n->pNext)
        paths << n->strPath;
    // The folder is one job the run walks; its count holds mine.jpg and the folder itself.
    EXPECT_EQ(paths, (QStringList{chosen, chosenFolder}));
    EXPECT_EQ(theApp().EraseList().itemCount(), 3);
    EXPECT_EQ(theApp().EraseList().totalSize(), 20);
    EXPECT_FALSE(paths.contains(neighbour));
}

TEST_F(FilesPageTest, DropsAreTakenAsCopyOrLinkNeverAsMove)
{
    const QString file = writeFile(QStringLiteral("dragged.txt"), 10);
    CEraseFileFolderDlg page;
    page.resize(600, 400);
    page.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    struct Case
    {
        Qt::DropActions offered;
        Qt::DropAction proposed;
        bool accepted;
        Qt::DropAction taken;
    };
    const Case cases[] = {
        {Qt::MoveAction | Qt::CopyAction, Qt::MoveAction, true, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, Qt::MoveAction, true, Qt::LinkAction},
        {Qt::MoveAction, Qt::MoveAction, false, Qt::MoveAction},
    };
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.offered));
        QDragEnterEvent enter(QPoint(300, 200), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(c.proposed);
        QApplication::sendEvent(&page, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(enter.dropAction(), c.taken);
        }
        QDropEvent drop(QPointF(300, 200), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(c.proposed);
        QApplication::sendEvent(&page, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(drop.dropAction(), c.taken);
            ++rows;
        }
        EXPECT_EQ(page.rowCount(), rows);
    }
}

TEST_F(FilesPageTest, BrowseAddsThePickedPathInItsOwnCase)
{
    MessageLog log;
    FakePicker picker;
    SetFolderPicker(&picker);
    const QString file = writeFile(QStringLiteral("Keep THIS Case.doc"), 77);
    CEraseFileFolderDlg page;

    picker.answer = std::nullopt;   // cancelled
    page.OnAddItems();
    EXPECT_EQ(picker.calls, 1);
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_FALSE(page.isListView());

    picker.answer = file;
    page.OnAddItems();
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), file);
    EXPECT_EQ(theApp().m_selectedPaths, QStringList{file});
    EXPECT_TRUE(log.requests.empty());

    picker.answer = QStringLiteral("/etc");
    page.OnAddItems();
    EXPECT_EQ(page.rowCount(), 1);
    ASSERT_EQ(log.requests.size(), 1u);
}

TEST_F(FilesPageTest, SelectAllClearsAndChecksEveryRow)
{
    const QString a = writeFile(QStringLiteral("a"), 1);
    const QString b = writeFile(QStringLiteral("b"), 1);
    CEraseFileFolderDlg page;
    page.show();
    page.OnDropFiles({a, b});
    QCheckBox* box = page.selectAllBox();
    ASSERT_TRUE(box->isVisible());
    ASSERT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(page.list()->topLevelItem(i)->checkState(0), Qt::Unchecked);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(page.list()->topLevelItem(i)->checkState(0), Qt::Checked);
}

TEST_F(FilesPageTest, CheckedRowsBecomeJobsAndNoneCheckedTellsTheUser)
{
    MessageLog log;
    const QString a = writeFile(QStringLiteral("a.txt"), 100);
    const QString b = writeFile(QStringLiteral("Folder/b.txt"), 200);
    const QString c = writeFile(QStringLiteral("c.txt"), 300);
    CEraseFileFolderDlg page;
    page.OnDropFiles({a, root + QStringLiteral("/Folder"), c});
    page.list()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);

    ASSERT_TRUE(page.AddCheckedItems());
    EXPECT_TRUE(log.requests.empty());
    QStringList paths;
    for (const EraseItemNode* n = theApp().EraseList().head(); n; n = n->pNext)
        paths << n->strPath;
    EXPECT_TRUE(paths.contains(a));
    EXPECT_FALSE(paths.contains(b)) << "the run walks the folder itself";
    EXPECT_TRUE(paths.contains(root + QStringLiteral("/Folder")));
    EXPECT_EQ(theApp().EraseList().itemCount(), 3);
    EXPECT_EQ(theApp().EraseList().totalSize(), 300);
    EXPECT_FALSE(paths.contains(c)) << "an unchecked row is not erased";

    theApp().FreeEraseItemList();
    for (int i = 0; i < 3; ++i)
        page.list()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(page.AddCheckedItems());
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].caption, QStringLiteral("Select to Erase"));
    EXPECT_EQ(log.requests[0].mainText, QStringLiteral("Select at least one item for erasure."));
    EXPECT_TRUE(theApp().EraseList().isEmpty());
}

TEST_F(FilesPageTest, APathListedTwiceIsOneJob)
{
    const QString a = writeFile(QStringLiteral("twice.txt"), 100);
    const QString b = writeFile(QStringLiteral("Again/b.txt"), 200);
    const QString folder = root + QStringLiteral("/Again");
    CEraseFileFolderDlg page;
    page.OnDropFiles({a, folder});
    page.OnDropFiles({a, folder, b});
    ASSERT_EQ(page.rowCount(), 5);
    ASSERT_TRUE(page.AddCheckedItems());
    QStringList paths;
    for (const EraseItemNode* n = theApp().EraseList().head(); n; n = n->pNext)
        paths << QString::number(n->nKind) + QLatin1Char(' ') + n->strPath;
    // The folder is one job the run walks; the file listed inside it is erased once by the run
    // and counted once.
    EXPECT_EQ(paths, (QStringList{QString::number(EraseKindFile) + QLatin1Char(' ') + a,
                                  QString::number(EraseKindFolder) + QLatin1Char(' ') + folder,
                                  QString::number(EraseKindFile) + QLatin1Char(' ') + b}));
    EXPECT_EQ(theApp().EraseList().count(), 3u);
    EXPECT_EQ(theApp().EraseList().totalSize(), 300);
    EXPECT_EQ(theApp().EraseList().itemCount(), 3);
    theApp().FreeEraseItemList();
}

TEST_F(FilesPageTest, OnlyLocalFilesAreTakenFromADrop)
{
    MessageLog log;
    const QString a = writeFile(QStringLiteral("local.txt"), 5);
    CEraseFileFolderDlg page;
    page.resize(600, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    auto drop = [&page](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent dropEvent(QPointF(50, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &dropEvent);
        return accepted;
    };
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/file.txt"))}));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(a), QUrl(QStringLiteral("sftp://host/secret"))}));
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_TRUE(drop({QUrl::fromLocalFile(a)}));
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), a);
}

TEST_F(FilesPageTest, NothingIsAddedByHandWhileASearchFillsTheList)
{
    MessageLog log;
    FakePicker picker;
    SetFolderPicker(&picker);
    const QString a = writeFile(QStringLiteral("a.txt"), 5);
    picker.answer = a;
    CEraseFileFolderDlg page;
    theApp().SearchRunning = 1;
    page.OnDropFiles({a});
    page.OnAddItems();
    theApp().SearchRunning = 0;
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_EQ(picker.calls, 0);
    EXPECT_TRUE(theApp().m_selectedPaths.isEmpty());
    page.OnAddItems();
    EXPECT_EQ(page.rowCount(), 1);
}

TEST_F(FilesPageTest, ADroppedLinkIsOneRowAndItsTargetIsNeverQueued)
{
    MessageLog log;
    const QString target = writeFile(QStringLiteral("Elsewhere/precious.txt"), 4096);
    const QString link = root + QStringLiteral("/link to folder");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Elsewhere"), link));
    CEraseFileFolderDlg page;
    page.OnDropFiles({link});
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(page.list()->topLevelItem(0)->text(2), QStringLiteral("0 "));
    EXPECT_EQ(page.list()->topLevelItem(0)->text(3), QStringLiteral("1 "));
    ASSERT_TRUE(page.AddCheckedItems());
    for (const EraseItemNode* n = theApp().EraseList().head(); n; n = n->pNext)
        EXPECT_FALSE(n->strPath.startsWith(root + QStringLiteral("/Elsewhere"))) << n->strPath.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
}

// The program's own browse dialog takes several files and folders in one choice: two files and a
// folder selected together with the mouse give three rows.
TEST_F(FilesPageTest, PickerTakesTwoFilesAndAFolderInOneChoice)
{
    MessageLog log;
    const QString first = writeFile(QStringLiteral("Pick/first.txt"), 100);
    const QString second = writeFile(QStringLiteral("Pick/second.txt"), 200);
    writeFile(QStringLiteral("Pick/Folder/inner.bin"), 300);
    const QString folder = root + QStringLiteral("/Pick/Folder");
    writeFile(QStringLiteral("Pick/not chosen.txt"), 1);
    FolderPicker picker;
    SetFolderPicker(&picker);

    CEraseFileFolderDlg page;
    page.resize(658, 500);
    page.show();
    QString title;
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(50, answer);   // not shown yet
            return;
        }
        title = dialog->windowTitle();
        dialog->setDirectory(root + QStringLiteral("/Pick"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(model && list && buttons);
        // Ctrl+click on each: the selection grows.
        for (const QString& path : {first, folder, second})
            list->selectionModel()->select(model->index(path),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(open->isEnabled());
        open->click();
    };
    QTimer::singleShot(50, answer);
    page.OnAddItems();

    EXPECT_EQ(title, LoadStringCurrent(ids::kSelectFileOrFolder));
    EXPECT_TRUE(log.requests.empty());
    ASSERT_EQ(page.rowCount(), 3);
    QStringList rows;
    for (int i = 0; i < 3; ++i)
        rows << row(page, i).at(1);
    rows.sort();
    QStringList expected{first, folder, second};
    expected.sort();
    EXPECT_EQ(rows, expected);
    for (int i = 0; i < 3; ++i)
        if (row(page, i).at(1) == folder) {
            EXPECT_EQ(row(page, i).at(3), QStringLiteral("1 ")) << "the folder counts its file";
        }
}
