// A local HTML page (report preview, help) goes to the desktop's browser through xdg-open; when
// no browser starts, the page is shown in a window of the program under a line that says so.

#include "app/HelpLinks.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "support/TestSupport.h"
#include "ui/HelpPage.h"
#include "ui/HtmlPageOpener.h"
#include "ui/InterfaceLanguage.h"
#include "ui/LinkOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Checks what HtmlPageOpener does with a page when the desktop's opener is missing, fails or
// works. Each test replaces PATH with a folder holding at most a fake xdg-open, opens a page, then
// runs the event loop until either the fallback window or the script's output file appears. The
// fake desktop must exist before the page is opened and stay alive while the test waits, since
// PATH is process-wide state that its destructor puts back.
static void initResources()
{
    // The macro declares a function at the place where it is used, so it has to stand outside the
    // unnamed namespace or the link fails.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// PATH holds only a folder with the xdg-open of the case (or none), for the life of the object.
class FakeDesktop
{
public:
    // script: the body of xdg-open; empty: there is no xdg-open at all.
    explicit FakeDesktop(const QByteArray& script)
    {
        m_savedPath = qgetenv("PATH");
        if (!script.isEmpty()) {
            QFile f(m_bin.path() + QStringLiteral("/xdg-open"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" + script + "\n");
            // Closing flushes the script to disk; a file still open for writing cannot be run.
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH is replaced, not extended, so a real xdg-open cannot be found. The scripts
        // therefore use only shell built-ins such as echo, printf and exit.
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    // The body runs before the members are destroyed, so PATH is back before its temporary folder
    // is removed.
    ~FakeDesktop() { qputenv("PATH", m_savedPath); }
    QString dir() const { return m_bin.path(); }

private:
    QTemporaryDir m_bin;
    QByteArray m_savedPath;
};

// Hidden windows are skipped, so a window that was closed but not yet deleted counts as gone.
QWidget* fallbackWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("htmlPageWindow") && w->isVisible())
            return w;
    return nullptr;
}

void closeFallbackWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("htmlPageWindow"))
            w->close();
    QApplication::processEvents();
}

QString writePage(const QString& folder)
{
    const QString path = folder + QStringLiteral("/preview.html");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><head><title>Erasure report</title></head><body><h1>Erasure report</h1>"
            "<p>Items erased: 4711</p></body></html>");
    return path;
}

struct Case
{
    const char* name;
    QByteArray script;
};

TEST(HtmlPageOpener, WithoutABrowserThePageIsShownInAWindowOfTheProgram)
{
    initResources();
    testsupport::ScratchHome home;
    const QString page = writePage(home.path());
    const Case cases[] = {
        {"no xdg-open", QByteArray()},
        {"no browser", "exit 3"},
        {"a browser that refuses to run as root", "echo 'Running as root is not supported' >&2; exit 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each pass: PATH is restored at the end of one case before the next replaces
        // it.
        FakeDesktop desktop(c.script);
        HtmlPageOpener::open(page);
        QWidget* window = nullptr;
        // The lambda also stores the window it finds, so the pointer is ready once the wait ends;
        // it stays null after 5 seconds without one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (window = fallbackWindow()) != nullptr; }, 5000));
        ASSERT_NE(window, nullptr);
        auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("htmlPageBrowser"));
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Items erased: 4711")))
            << browser->toPlainText().toStdString();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Erasure report"));
        auto* note = window->findChild<QLabel*>(QStringLiteral("htmlPageNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), LoadStringCurrent(ids::kBrowserNotStarted));
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // The key goes to the focused widget, as real typing would, or to the window if nothing
        // has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(fallbackWindow(), nullptr) << "Escape closes the window";
        // If Escape failed, the leftover window would satisfy the next case's search.
        closeFallbackWindows();
    }
}

TEST(HtmlPageOpener, ABrowserThatStartsGetsThePageAndNoWindowOpens)
{
    initResources();
    testsupport::ScratchHome home;
    const QString page = writePage(home.path());
    const QString handed = home.path() + QStringLiteral("/handed");
    // The fake browser writes its first argument without a newline, so the file can be compared
    // with the path exactly.
    FakeDesktop desktop("printf '%s' \"$1\" > '" + QFile::encodeName(handed) + "'");
    HtmlPageOpener::open(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(handed); }, 5000));
    // The shell creates the file before printf fills it, so existence alone is not enough. The
    // pause also gives an unwanted fallback window time to show up.
    QTest::qWait(500);
    QFile f(handed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), page);
    EXPECT_EQ(fallbackWindow(), nullptr);
}

TEST(HtmlPageOpener, HelpWithoutABrowserShowsTheShippedHelpPage)
{
    initResources();
    testsupport::ScratchHome home;
    LinkOpener::install();
    FakeDesktop desktop("exit 3");
    ASSERT_TRUE(HelpPage::open());
    QWidget* window = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (window = fallbackWindow()) != nullptr; }, 5000));
    ASSERT_NE(window, nullptr);
    QFile shipped(QStringLiteral(":/text/help.html"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // The shipped page goes through the same widget class, so both texts lose their markup in the
    // same way.
    QTextBrowser reference;
    reference.setHtml(QString::fromUtf8(shipped.readAll()));
    const QString firstLine = reference.toPlainText().trimmed().section(QLatin1Char('\n'), 0, 0);
    // Every string contains the empty string, so an empty first line would let the later check
    // pass for any page.
    ASSERT_FALSE(firstLine.isEmpty());
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("htmlPageBrowser"));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(firstLine)) << firstLine.toStdString();
    closeFallbackWindows();
    // The opener is held outside this test; clearing it keeps it from carrying over into later
    // ones.
    HelpLinks::setLinkOpener(nullptr);
}

} // namespace
