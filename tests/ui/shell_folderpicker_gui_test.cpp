// The Qt browse dialog accepts an existing file or an existing folder, and cancel gives nothing.
#include "support/TestSupport.h"
#include "ui/FolderPicker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the next modal file dialog: selects path and presses its accept button, or cancels.
void answerDialog(const QString& path, bool accept, QString* title)
{
    QTimer::singleShot(50, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answerDialog(path, accept, title);  // not shown yet
            return;
        }
        *title = dialog->windowTitle();
        if (!accept) {
            dialog->reject();
            return;
        }
        // As a user does: open the parent folder, click the entry in the list, press the button.
        dialog->setDirectory(QFileInfo(path).absolutePath());
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (model && list)
            list->selectionModel()->select(model->index(path),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, as its button does
    });
}

TEST(ShellFolderPicker, ChoosesFilesAndFoldersAndCancels)
{
    testsupport::ScratchHome home;
    const QString folder = home.path() + QStringLiteral("/Secrets");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/plan.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    FolderPicker picker;
    QString title;

    answerDialog(file, true, &title);
    EXPECT_EQ(picker.pickFileOrFolder(QStringLiteral("Select File or Folder")).value_or(QStringLiteral("<none>")).toStdString(),
              file.toStdString());
    EXPECT_EQ(title, QStringLiteral("Select File or Folder"));

    answerDialog(folder, true, &title);
    EXPECT_EQ(picker.pickFileOrFolder(QStringLiteral("Pick")).value_or(QStringLiteral("<none>")).toStdString(),
              folder.toStdString());

    answerDialog(folder, false, &title);
    EXPECT_EQ(picker.pickFileOrFolder(QStringLiteral("Pick")), std::nullopt);
}

} // namespace
