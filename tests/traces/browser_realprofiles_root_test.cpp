// Real profiles made by the real browsers: Debian's firefox-esr and chromium visit a page served
// on 127.0.0.1 that sets a cookie, in a scratch home, and quit. The catalogue finds both browsers
// and their profiles there; a trace run of their cookie, cache and history leaves through the
// erasure worker leaves no row that names the site in the databases that remain (read with
// Python's sqlite3) and no byte of the page in the cache folders, while the files no checked leaf
// names (Chromium's Bookmarks, Firefox's prefs.js and logins.json) stay byte-identical.

#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

using testsupport::writeFile;

namespace {

constexpr uint32_t kUser = 4242;
constexpr int kFirefox = 2000;
constexpr int kChrome = 3000;

// A second process that takes an fcntl lock on lockFile (when given) and then waits; its pid
// stands for the browser's.
class Holder
{
public:
    explicit Holder(const QString& lockFile)
    {
        const QString script = lockFile.isEmpty()
            ? QStringLiteral("import time\nprint('ready', flush=True)\ntime.sleep(60)\n")
            : QStringLiteral("import fcntl, sys, time\nf = open(sys.argv[1], 'a')\n"
                             "fcntl.lockf(f, fcntl.LOCK_EX)\nprint('ready', flush=True)\ntime.sleep(60)\n");
        QStringList args{QStringLiteral("-c"), script};
        if (!lockFile.isEmpty())
            args << lockFile;
        m_process.start(QStringLiteral("python3"), args);
        ready = m_process.waitForReadyRead(15000) && m_process.readAll().startsWith("ready");
    }
    ~Holder()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    bool ready = false;

private:
    QProcess m_process;
};


const char* const kServer = R"(import http.server
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<html><head><title>vt-visited-site</title></head><body>vtmarker-page-7c1e</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Set-Cookie", "vtcookie=vtsecret; Max-Age=86400; Path=/")
        self.send_header("Cache-Control", "max-age=86400")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
s = http.server.HTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Every row of every table of the databases given that mentions text, as "file: row".
const char* const kScan = R"(import sqlite3, sys
text = sys.argv[1]
for path in sys.argv[2:]:
    try:
        c = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
        for (t,) in c.execute("select name from sqlite_master where type='table'"):
            for row in c.execute('select * from "%s"' % t):
                if text in repr(row):
                    print(path, row)
    except sqlite3.DatabaseError as e:
        print("unreadable", path, e)
)";

// A browser run in home: started at once, asked to quit (SIGTERM) after at most seconds when it
// has not ended by itself, killed when it does not quit. Both browsers run side by side.
class BrowserRun
{
public:
    BrowserRun(const QString& home, const QString& program, const QStringList& args, int seconds)
        : m_seconds(seconds)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, args);
        m_timer.start();
    }
    ~BrowserRun() { finish(); }
    bool started() { return m_process.waitForStarted(10000); }
    void finish()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const qint64 left = std::max<qint64>(0, m_seconds * 1000 - m_timer.elapsed());
        if (!m_process.waitForFinished(int(left))) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

private:
    QProcess m_process;
    QElapsedTimer m_timer;
    int m_seconds;
};

QStringList filesNamed(const QString& root, const QStringList& names)
{
    QStringList out;
    QDirIterator it(root, names, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

TEST(BrowserProfiles, RealBrowsersLeaveNoTraceOfTheVisitedSite)
{
    const QString firefox = QStandardPaths::findExecutable("firefox-esr");
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (firefox.isEmpty() || chromium.isEmpty())
        GTEST_SKIP() << "firefox-esr and chromium are not installed (scripts/install-deps installs them)";
    initResources();

    QProcess server;
    server.start("python3", {"-c", kServer});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    const QString port = QString::fromUtf8(server.readLine()).trimmed();
    ASSERT_FALSE(port.isEmpty());
    const QString url = "http://127.0.0.1:" + port + "/";

    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString home = top.filePath("home/alice");
    ASSERT_TRUE(QDir().mkpath(home));
    {
        // Firefox's screenshot mode loads the page and quits cleanly; Chromium flushes its cookie
        // store 30 seconds after a change, so it runs well past that.
        BrowserRun ff(home, firefox, {"--headless", "--no-remote", "--screenshot", home + "/shot.png", url}, 45);
        BrowserRun ch(home, chromium, {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                       "--user-data-dir=" + home + "/.config/chromium", url}, 50);
        ASSERT_TRUE(ff.started());
        ASSERT_TRUE(ch.started());
        ff.finish();
        ch.finish();
    }
    server.kill();
    server.waitForFinished(5000);

    // What no checked leaf names: a bookmark file and a logins file of the user's own.
    const QStringList prefs = filesNamed(home + "/.config/mozilla", {"prefs.js"}) + filesNamed(home + "/.mozilla", {"prefs.js"});
    ASSERT_FALSE(prefs.isEmpty()) << "firefox-esr made no profile";
    const QString ffProfile = QFileInfo(prefs.first()).path();
    if (!QFileInfo::exists(ffProfile + "/logins.json"))
        writeFile(ffProfile + "/logins.json", "{\"nextId\":2,\"logins\":[{\"id\":1,\"hostname\":\"https://example.org\"}]}");
    const QString chDefault = home + "/.config/chromium/Default";
    ASSERT_TRUE(QFileInfo(chDefault + "/History").exists()) << "chromium made no profile";
    if (!QFileInfo::exists(chDefault + "/Bookmarks"))
        writeFile(chDefault + "/Bookmarks", "{\"roots\":{\"bookmark_bar\":{\"children\":[{\"name\":\"mine\",\"url\":\"https://example.org/\"}]}}}");
    QStringList kept;
    for (const QString& p : prefs)
        kept << p;
    kept << ffProfile + "/logins.json" << chDefault + "/Bookmarks" << chDefault + "/Preferences";
    std::map<QString, QByteArray> before;
    for (const QString& k : kept) {
        QFile f(k);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << k.toStdString();
        before[k] = f.readAll();
    }
    // The visit left its traces where the leaves look.
    {
        QByteArray out;
        const QStringList dbs = filesNamed(home, {"cookies.sqlite", "places.sqlite", "Cookies", "History"});
        testsupport::runProgram("python3", QStringList{"-c", kScan, "127.0.0.1"} + dbs, &out, 60000);
        ASSERT_TRUE(out.contains("places.sqlite")) << "firefox-esr kept no history of the visit";
        ASSERT_TRUE(out.contains("/History")) << "chromium kept no history of the visit";
        ASSERT_TRUE(out.contains("cookies.sqlite")) << "firefox-esr kept no cookie of the site";
        ASSERT_TRUE(out.contains("/Cookies")) << "chromium kept no cookie of the site";
    }

    QTemporaryDir scratch;
    writeFile(scratch.filePath("passwd"), QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(kUser).arg(home).toUtf8());
    platform::LinuxDesktopOptions viewOptions;
    viewOptions.passwdFile = scratch.filePath("passwd");
    viewOptions.uid = kUser;
    viewOptions.homeBases = {top.filePath("home")};
    viewOptions.machineRoot = "/";
    std::shared_ptr<const platform::InstallationView> view = platform::linuxDesktop(viewOptions);
    TraceCatalogueOptions options;
    options.linux.machineRoot = scratch.filePath("machine");
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();

    // Cookies (1), Temporary Internet File (2) and history (3) of every browser profile of both.
    std::map<int, int> parentOf;
    for (const TraceItem& t : catalogue.lists.TraceCatalogueList)
        parentOf[t.id] = t.parentId;
    TraceItemList selection = catalogue.lists.TraceCatalogueList;
    std::set<int> browsers;
    for (TraceItem& t : selection) {
        const int group = t.parentId;
        const int user = parentOf.count(group) ? parentOf[group] : 0;
        const int app = parentOf.count(user) ? parentOf[user] : 0;
        const int n = t.id - group;
        const bool take = (app == kFirefox || app == kChrome) && n >= 1 && n <= 3 && t.found == 1;
        t.checkState = take ? TraceChecked : TraceUnchecked;
        if (take)
            browsers.insert(app);
    }
    ASSERT_EQ(browsers, (std::set<int>{kFirefox, kChrome})) << "the catalogue found both browsers' profiles";

    CVantrellFileEraserApp& app = testsupport::appReadyForTraceRun();
    ASSERT_GT(QueueCheckedTraces(app.JobTarget(), selection, *view, true), 0);
    testsupport::TraceRunLog log;
    testsupport::runQueuedTraceJobs(app, log);

    QByteArray out;
    // The cookie and history databases that remain (the browsers' other files that name the site,
    // such as Chromium's "Top Sites", belong to leaves that stay unchecked here).
    const QStringList dbs = filesNamed(home, {"cookies.sqlite*", "places.sqlite*", "favicons.sqlite*", "Cookies",
                                              "History", "Shortcuts"});
    EXPECT_EQ(testsupport::runProgram("python3", QStringList{"-c", kScan, "127.0.0.1"} + dbs, &out, 60000), 0);
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();
    QDirIterator it(home + "/.cache", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(f.readAll().indexOf("vtmarker-page-7c1e"), -1) << f.fileName().toStdString();
        }
    }
    for (const auto& [path, bytes] : before) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "removed: " << path.toStdString();
        EXPECT_EQ(f.readAll(), bytes) << "changed: " << path.toStdString();
    }
}

} // namespace
