#pragma once
// The helper mode of the file-manager actions asks once before it writes its list: the number of
// chosen items, the first few names, their total size and the algorithm the run will use, with
// Cancel as the default answer. Nothing is written, and nothing runs, unless the user answers
// Proceed.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <memory>

// Makes the helper mode's application (offscreen when there is no display, where nobody can be
// asked and the answer is Cancel), reads the settings for the language and the algorithm, and
// installs the question for ScheduledLaunch::WriteExplorerList.
class ExplorerListHelper
{
public:
    ExplorerListHelper(int& argc, char** argv);

private:
    std::unique_ptr<QApplication> m_app;
};

// The question's body: the items line, up to kNamesShown names, the algorithm line.
QString ExplorerListQuestion(const QStringList& paths, int algorithm);
constexpr int kExplorerNamesShown = 5;

// Asks about paths in the interface language; true when the user chose to erase.
bool ConfirmExplorerList(const QStringList& paths);
