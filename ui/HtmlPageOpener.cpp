#include "ui/HtmlPageOpener.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "ui/InterfaceLanguage.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace {

// xdg-open either hands the page to a running desktop service and ends at once, or runs the
// browser itself and ends with it. A failure shows within a few seconds; a process still
// running after that is a browser showing the page.
constexpr int kSettleMs = 5000;

} // namespace

namespace HtmlPageOpener {

QWidget* showInWindow(const QString& path)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("htmlPageWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* note = new QLabel(LoadStringCurrent(ids::kBrowserNotStarted), window);
    note->setObjectName(QStringLiteral("htmlPageNote"));
    note->setWordWrap(true);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("htmlPageBrowser"));
    // Links of the page go to the browser too, when there is one; the page itself stays here.
    browser->setOpenExternalLinks(false);
    browser->setOpenLinks(false);
    browser->setSource(QUrl::fromLocalFile(path));
    window->setWindowTitle(browser->documentTitle().isEmpty() ? QApplication::applicationDisplayName()
                                                               : browser->documentTitle());
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(note);
    layout->addWidget(browser, 1);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    window->resize(900, 700);
    window->show();
    browser->setFocus();
    return window;
}

void open(const QString& path)
{
    // Not parented: the process outlives a window that asked for it, and a browser that
    // xdg-open runs in the foreground is never killed with the program's objects.
    auto* process = new QProcess;
    auto settled = std::make_shared<bool>(false);
    auto fallBack = [path, settled] {
        if (*settled)
            return;
        *settled = true;
        showInWindow(path);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fallBack](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            fallBack();
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fallBack](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             fallBack();
                         process->deleteLater();
                     });
    QTimer::singleShot(kSettleMs, qApp, [settled] { *settled = true; });
    // The page goes over as its path in an argument vector, never through a shell.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QStringLiteral("xdg-open"), {path});
}

} // namespace HtmlPageOpener
