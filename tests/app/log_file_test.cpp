// The log's bytes: byte-order mark, separator line, layouts, wrapping of long entries, appending,
// and whole entries when two threads write at once.
#include "support/TestSupport.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

// The string tables are resources of an object library; referencing them keeps them linked in.
static const bool g_stringsLinked = [] {
    // Q_INIT_RESOURCE declares a global function, so this lambda must stay outside any namespace.
    // It runs while the file's statics are initialised, before the first test asks for a string.
    Q_INIT_RESOURCE(vantrell_resources);
    return true;
}();

namespace {

// A file that cannot be opened reads as empty, the same as one with no bytes, so tests that care
// about the difference check QFileInfo::exists as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray fixture(const char* name)
{
    return readAll(QStringLiteral(VANTRELL_FIXTURES_DIR "/log/") + QLatin1String(name));
}

// Takes the bytes as UTF-16 units in the machine's byte order, and an odd last byte is dropped by
// the division. Callers cut off the two-byte mark first with mid(2).
QString decode(const QByteArray& bytes)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// The application object is shared by all tests, while the fixture and its scratch home are new
// for each one. SetUp therefore sets every field that a test here changes.
class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        CVantrellFileEraserApp& app = theApp();
        // An earlier test may have left the log open, and it has to be closed before the folders
        // below point somewhere else.
        app.m_logFile.close();
        app.m_strAppFolder = m_home.dataHome() + QStringLiteral("/Vantrell/");
        app.m_strLogFolder = m_home.dataHome() + QStringLiteral("/Vantrell/VTLOGFILE");
        app.m_bLoggingEnabled = 1;
        app.m_nLanguage = 0;
        app.m_wUiLangId = 9;
        app.m_drives.clear();
        // The clock stands still at 5 March 2026, 07:08:09, so every stamp reads "05-03-2026 |
        // 07:08:09" and whole files can be compared byte for byte. Day and month differ, so a
        // swapped order would show.
        LogFile::setClockForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)); });
    }
    void TearDown() override
    {
        // The log is closed here, while m_home still exists; the member is destroyed only after
        // TearDown.
        theApp().m_logFile.close();
        LogFile::setClockForTests({});
        theApp().m_nLanguage = 0;
    }
    QString logPath() const { return theApp().m_strLogFolder + QStringLiteral("/Vantrell.log"); }

    testsupport::ScratchHome m_home;
};

TEST_F(LogFileTest, CommonLayoutMatchesGoldenFile)
{
    CVantrellFileEraserApp& app = theApp();
    app.LogStartMessage();
    app.WriteLogEntry(LoadStringDefault(426));
    app.WriteLogEntry(QStringLiteral("Algorithm : Zeroes"));
    app.WriteLogEntry(LoadStringDefault(425));
    // Closing comes before reading, so the comparison covers the complete file: byte-order mark,
    // separator, line ends and stamps.
    app.m_logFile.close();
    EXPECT_EQ(readAll(logPath()), fixture("common_layout.log"));
}

TEST_F(LogFileTest, JapaneseLayoutMatchesGoldenFile)
{
    CVantrellFileEraserApp& app = theApp();
    // Both language fields change together here. SetUp puts both back for the next test.
    app.m_nLanguage = 3;
    app.m_wUiLangId = 17;
    app.LogStartMessage();
    app.WriteLogEntry(LoadStringDefault(426));
    app.WriteLogEntry(QStringLiteral("消去に失敗しました"));
    app.m_logFile.close();
    EXPECT_EQ(readAll(logPath()), fixture("japanese_layout.log"));
}

TEST_F(LogFileTest, LongEntriesAreWrappedOnContinuationLines)
{
    CVantrellFileEraserApp& app = theApp();
    app.OpenLogFile();
    // Entries of 259, 260 and 600 characters: the text, " On " and the 23-character stamp.
    const struct { int total; int seed; } cases[] = {{259, 0}, {260, 1}, {600, 2}};
    for (const auto& c : cases) {
        QString text;
        // Leaves room for the 4 characters of " On " and the 23 of the stamp, which gives 232, 233
        // and 573 letters. 259 is the longest entry that stays in one piece, so the first two
        // cases lie on either side of the limit. The running alphabet shows a letter lost or
        // doubled at a break, and the seed makes the entries start with A, B and C.
        for (int i = 0; i < c.total - 4 - 23; ++i)
            text.append(QChar(u'A' + (i + c.seed) % 26));
        app.WriteLogEntry(text);
    }
    app.m_logFile.close();
    EXPECT_EQ(readAll(logPath()), fixture("long_entries.log"));
}

TEST_F(LogFileTest, SplitEntryPieceLengths)
{
    // A piece holds at most 259 characters, and each one after the first spends 22 of them on its
    // prefix (newline, 20 spaces, dash), leaving 237 for text. So 260 gives 259 and 1 + 22 = 23.
    // For 600, 341 remain after the first piece, then 104 after the second, and 104 + 22 = 126.
    const struct { int length; std::vector<int> pieces; } cases[] = {
        {1, {1}}, {259, {259}}, {260, {259, 23}}, {600, {259, 259, 126}}, {518, {259, 259, 44}},
    };
    for (const auto& c : cases) {
        const QStringList pieces = LogFile::splitEntry(QString(c.length, QLatin1Char('x')));
        std::vector<int> sizes;
        for (const QString& p : pieces)
            sizes.push_back(int(p.size()));
        EXPECT_EQ(sizes, c.pieces) << "entry of " << c.length;
        for (int i = 1; i < pieces.size(); ++i)
            EXPECT_TRUE(pieces[i].startsWith(QStringLiteral("\n") + QString(20, QLatin1Char(' ')) + QLatin1Char('-')));
    }
}

TEST_F(LogFileTest, NewLogCreatesFolderAndRecordsMissingFolderInProfile)
{
    CVantrellFileEraserApp& app = theApp();
    // The test proves something only if the folder is really missing at the start.
    ASSERT_FALSE(QFileInfo::exists(app.m_strLogFolder));
    app.LogStartMessage();
    app.m_logFile.close();
    const QByteArray bytes = readAll(logPath());
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // A new log begins with 96 equals signs and an empty line, and the start entry follows.
    EXPECT_TRUE(decode(bytes.mid(2)).startsWith(QString(96, QLatin1Char('=')) + QStringLiteral("\r\n\r\nVantrell File Start On ")));
    QSettings profile(CVantrellFileEraserApp::ProfileFile(), QSettings::IniFormat);
    // A key that was never written would read as 0, so 1 shows that opening the log noted the
    // missing folder in the profile.
    EXPECT_EQ(profile.value(QStringLiteral("VTFApp/VTFSaveLogMsg")).toInt(), 1);
}

TEST_F(LogFileTest, ExistingLogIsAppendedWithoutSecondByteOrderMark)
{
    CVantrellFileEraserApp& app = theApp();
    QDir().mkpath(app.m_strLogFolder);
    // The lengths are given because the text contains zero bytes, at which a plain C string would
    // end. The ten bytes are "old" and a line end in UTF-16, low byte first.
    const QByteArray earlier = QByteArray("\xFF\xFE", 2) + QByteArray("o\0l\0d\0\r\0\n\0", 10);
    {
        // The inner block closes this file, and so writes it out, before the log opens the same
        // path.
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    app.OpenLogFile();
    app.WriteLogEntry(QStringLiteral("new"));
    app.m_logFile.close();
    const QByteArray bytes = readAll(logPath());
    EXPECT_TRUE(bytes.startsWith(earlier));
    EXPECT_EQ(decode(bytes.mid(earlier.size())), QStringLiteral("new On 05-03-2026 | 07:08:09 \r\n"));
}

TEST_F(LogFileTest, EntryIsInTheFileBeforeTheLogCloses)
{
    CVantrellFileEraserApp& app = theApp();
    app.OpenLogFile();
    app.WriteLogEntry(QStringLiteral("survives a crash"));
    EXPECT_TRUE(app.m_logFile.isOpen());
    // Read while the log is still open: an entry written with WriteLogEntry must not wait in a
    // buffer for the close.
    EXPECT_EQ(decode(readAll(logPath()).mid(2)), QStringLiteral("survives a crash On 05-03-2026 | 07:08:09 \r\n"));
}

TEST_F(LogFileTest, FolderWithMissingParentLeavesLogClosed)
{
    CVantrellFileEraserApp& app = theApp();
    // Several levels are missing here, not just the last one. The log then creates none of them,
    // and both calls return with it still closed.
    app.m_strLogFolder = m_home.path() + QStringLiteral("/no/such/parent/logs");
    app.LogStartMessage();
    app.WriteLogEntry(QStringLiteral("anything"));
    EXPECT_FALSE(app.m_logFile.isOpen());
    EXPECT_FALSE(QFileInfo::exists(app.m_strLogFolder));
}

TEST_F(LogFileTest, DriveRootSettingUsesVtlogfileOnThatVolume)
{
    CVantrellFileEraserApp& app = theApp();
    DriveInfo e;
    // The drive list translates the root "E:\" into a mount point. A setting that names only a
    // root gets the folder VTLOGFILE below that mount point, and not the log file directly in the
    // root.
    e.strRootPath = QStringLiteral("E:\\");
    e.strMountPoint = m_home.path() + QStringLiteral("/mnt-e");
    QDir().mkpath(e.strMountPoint);
    app.m_drives.push_back(e);
    app.m_strLogFolder = QStringLiteral("E:\\");
    app.LogStartMessage();
    app.m_logFile.close();
    EXPECT_TRUE(QFileInfo::exists(e.strMountPoint + QStringLiteral("/VTLOGFILE/Vantrell.log")));
    // The volume root exists, so the setting does not count as a missing folder.
    QSettings profile(CVantrellFileEraserApp::ProfileFile(), QSettings::IniFormat);
    EXPECT_FALSE(profile.contains(QStringLiteral("VTFApp/VTFSaveLogMsg")));
}

TEST_F(LogFileTest, NothingIsWrittenWhileLoggingIsOffOrLogClosed)
{
    CVantrellFileEraserApp& app = theApp();
    app.WriteLogEntry(QStringLiteral("before open"));  // closed: no file at all
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    // Logging is still on at this point, so opening creates the file with its byte-order mark.
    // Those two bytes are all that may be in it at the end.
    app.OpenLogFile();
    app.m_bLoggingEnabled = 0;
    app.WriteLogEntry(QStringLiteral("while off"));
    app.m_bLoggingEnabled = 2;  // only exactly 1 writes
    app.WriteLogEntry(QStringLiteral("while two"));
    // Switching logging on again must not bring back the entries refused meanwhile.
    app.m_bLoggingEnabled = 1;
    EXPECT_TRUE(app.m_logFile.isOpen());
    app.m_logFile.close();
    EXPECT_EQ(readAll(logPath()), QByteArray("\xFF\xFE", 2));
}

TEST_F(LogFileTest, TwoThreadsLeaveWholeEntries)
{
    CVantrellFileEraserApp& app = theApp();
    app.OpenLogFile();
    constexpr int kPerThread = 1000;
    // 300-character texts: every entry is written in two pieces, so an interleaving would show.
    auto writer = [&app](QChar tag) {
        for (int i = 0; i < kPerThread; ++i) {
            // The tag and four digits make 5 characters and the filler 295 more. The first piece
            // of 259 thus carries 254 filler letters and the continuation line the other 41, which
            // are the counts in the patterns below.
            QString text = QString(tag) + QString::asprintf("%04d", i);
            text += QString(300 - text.size(), tag.toLower());
            app.WriteLogEntry(text);
        }
    };
    std::thread a(writer, QChar(u'A'));
    std::thread b(writer, QChar(u'B'));
    // Both threads must end before the log closes, and they use app by reference until then.
    a.join();
    b.join();
    app.m_logFile.close();

    const QStringList lines = decode(readAll(logPath()).mid(2)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2 * 2 * kPerThread + 1);  // two lines per entry and the empty tail
    EXPECT_TRUE(lines.last().isEmpty());
    const QRegularExpression head(QStringLiteral("^([AB])(\\d{4})([ab]{254})$"));
    const QRegularExpression tail(QStringLiteral("^ {20}-([ab]{41}) On 05-03-2026 \\| 07:08:09 $"));
    int seen[2] = {0, 0};
    // Steps by whole entries: the head is on the even line and its continuation on the next. The
    // condition leaves out the empty tail.
    for (int i = 0; i + 1 < lines.size(); i += 2) {
        const auto h = head.match(lines[i]);
        const auto t = tail.match(lines[i + 1]);
        ASSERT_TRUE(h.hasMatch()) << "line " << i << ": " << lines[i].left(40).toStdString();
        ASSERT_TRUE(t.hasMatch()) << "line " << i + 1 << ": " << lines[i + 1].left(40).toStdString();
        const QChar tag = h.captured(1)[0];
        // The pattern accepts a mix of a and b, so this check and the next make sure that both
        // lines belong to the thread that the tag names.
        EXPECT_EQ(h.captured(3), QString(254, tag.toLower()));
        EXPECT_EQ(t.captured(1), QString(41, tag.toLower()));
        const int who = tag == QLatin1Char('A') ? 0 : 1;
        // The count of entries seen from a thread is also the number its next entry must carry, so
        // a lost, doubled or reordered entry fails here.
        EXPECT_EQ(h.captured(2).toInt(), seen[who]) << "entries of one thread keep their order";
        ++seen[who];
    }
    EXPECT_EQ(seen[0], kPerThread);
    EXPECT_EQ(seen[1], kPerThread);
}

} // namespace

namespace {

// The message boxes the program shows, taken instead of windows.
struct ShownMessages
{
    // The presenter keeps a pointer to this object, so the object must stay in place while it is
    // installed. Answering IDOK lets the caller go on without a window.
    ShownMessages()
    {
        SetMessageBoxNonInteractive(false);
        SetMessagePresenter([this](const MessageRequest& r) {
            texts << r.mainText;
            return int(IDOK);
        });
    }
    ~ShownMessages()
    {
        // Removed before texts is destroyed, since a message shown later would otherwise write
        // into a dead list.
        SetMessagePresenter({});
        SetMessageBoxNonInteractive(false);
    }
    QStringList texts;
};

} // namespace

TEST_F(LogFileTest, LogIsPrivateToItsUser)
{
    CVantrellFileEraserApp& app = theApp();
    app.OpenLogFile();
    app.WriteLogEntry(QStringLiteral("names a file of the user"));
    app.m_logFile.close();
    // Qt keeps the rights of each class in one hex digit: 0x0070 is the group and 0x0007 everyone
    // else. The mask leaves out the owner's digits.
    EXPECT_EQ(QFileInfo(logPath()).permissions() & 0x0077, 0) << "a new log is mode 0600";

    // A log that an earlier version left readable for everyone is made private, content unchanged.
    const QByteArray before = readAll(logPath());
    ASSERT_TRUE(QFile::setPermissions(logPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Opening alone has to tighten the rights. No entry is written, so the bytes can be compared
    // with those from before.
    app.OpenLogFile();
    app.m_logFile.close();
    EXPECT_EQ(QFileInfo(logPath()).permissions() & 0x0077, 0);
    EXPECT_EQ(readAll(logPath()), before);
}

// A log whose last character was cut in half (a write that stopped after an odd number of bytes)
// would turn every later entry into garbage: the next entry completes the character, starts on a
// new line and is whole UTF-16 again, and nothing earlier in the file changes.
TEST_F(LogFileTest, LogWithOddByteCountIsRealignedBeforeTheNextEntry)
{
    CVantrellFileEraserApp& app = theApp();
    QDir().mkpath(app.m_strLogFolder);
    // Eleven bytes after the mark: "old" with its line end, then only the low byte of a "c". The
    // file is 13 bytes long.
    const QByteArray earlier = QByteArray("\xFF\xFE", 2) + QByteArray("o\0l\0d\0\r\0\n\0c", 11);
    {
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    app.OpenLogFile();
    app.WriteLogEntry(QStringLiteral("new"));
    // A second entry shows that the repair happens once: no extra line break may come before it.
    app.WriteLogEntry(QStringLiteral("newer"));
    app.m_logFile.close();
    const QByteArray bytes = readAll(logPath());
    ASSERT_TRUE(bytes.startsWith(earlier));
    EXPECT_EQ(bytes.size() % 2, 0);
    // Skips the 13 earlier bytes and the one that completes the cut character. Decoding starts at
    // byte 14, on a whole character again.
    EXPECT_EQ(decode(bytes.mid(earlier.size() + 1)),
              QStringLiteral("\r\nnew On 05-03-2026 | 07:08:09 \r\nnewer On 05-03-2026 | 07:08:09 \r\n"));
}

TEST_F(LogFileTest, LogThatCannotBeCreatedIsSaidOnce)
{
    CVantrellFileEraserApp& app = theApp();
    app.m_strLogFolder = m_home.path() + QStringLiteral("/no/such/parent/logs");
    QCoreApplication::processEvents(); // what earlier tests left to be shown
    ShownMessages shown;
    // Three calls meet the same failure, the start message and two entries, and only one message
    // may come of them.
    app.LogStartMessage();
    app.WriteLogEntry(QStringLiteral("anything"));
    app.WriteLogEntry(QStringLiteral("anything else"));
    // The message is shown from the event loop, so without this call the list would still be
    // empty.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.texts.size(), 1) << shown.texts.join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts[0].startsWith(QStringLiteral("The log file ") + app.m_strLogFolder
                                          + QStringLiteral("/Vantrell.log cannot be written (")))
        << shown.texts[0].toStdString();
}

// A run's entries wait and go to the file together: in order with the entries written at once,
// and all of them when the run flushes or the log closes.
TEST_F(LogFileTest, RunEntriesGoToTheFileTogetherAndInOrder)
{
    CVantrellFileEraserApp& app = theApp();
    app.OpenLogFile();
    // The size with nothing but the byte-order mark, against which the waiting entries are
    // measured.
    const qint64 empty = readAll(logPath()).size();
    const auto sink = app.RunLogSink();
    const auto flush = app.RunLogFlush();
    sink(QStringLiteral("first"));
    sink(QStringLiteral("second"));
    EXPECT_EQ(readAll(logPath()).size(), empty) << "a run's entry cost a write of its own";

    flush(true);   // not due yet
    EXPECT_EQ(readAll(logPath()).size(), empty);
    // An entry written at once must not overtake those that wait, or the file would no longer be
    // in time order.
    app.WriteLogEntry(QStringLiteral("at once"));   // the waiting ones go first
    sink(QStringLiteral("third"));
    // With false the flush writes whatever waits, due or not; with true, as above, it leaves a
    // batch that is not yet due.
    flush(false);
    EXPECT_EQ(decode(readAll(logPath()).mid(2)),
              QStringLiteral("first On 05-03-2026 | 07:08:09 \r\nsecond On 05-03-2026 | 07:08:09 \r\n"
                             "at once On 05-03-2026 | 07:08:09 \r\nthird On 05-03-2026 | 07:08:09 \r\n"));

    sink(QStringLiteral("last"));
    // No flush comes before this close, so the close itself has to write the waiting entry.
    app.m_logFile.close();
    EXPECT_TRUE(decode(readAll(logPath()).mid(2)).endsWith(QStringLiteral("\r\nlast On 05-03-2026 | 07:08:09 \r\n")));
}

// Entries that wait are written when the batch is large enough or the oldest has waited long
// enough, without a flush.
TEST_F(LogFileTest, WaitingEntriesAreWrittenAtTheBatchBounds)
{
    CVantrellFileEraserApp& app = theApp();
    app.OpenLogFile();
    const auto sink = app.RunLogSink();
    const qint64 empty = readAll(logPath()).size();
    const QString line(100, QLatin1Char('x'));   // 100 characters: some 260 bytes an entry
    int written = 0;
    // The file is looked at after each entry, so the loop ends with the very entry that caused the
    // write. The limit of 1000 keeps it from running forever if no write comes.
    while (readAll(logPath()).size() == empty && written < 1000) {
        sink(line);
        ++written;
    }
    ASSERT_GT(written, 1) << "a run's entry cost a write of its own";
    ASSERT_LT(written, 1000) << "the size bound never wrote the batch";
    // The batch went out with the entry that made it reach the bound (or, on a slow machine,
    // earlier by the time bound).
    const qint64 entryBytes = (readAll(logPath()).size() - empty) / written;
    EXPECT_EQ(readAll(logPath()).size() - empty, entryBytes * written) << "an entry was left out";
    // Before the last entry joined, the batch may not have been over the bound already, or it
    // should have gone out sooner.
    EXPECT_LE((written - 1) * entryBytes, LogFile::kBatchBytes);

    const qint64 afterSize = readAll(logPath()).size();
    sink(QStringLiteral("waits"));
    // The write emptied the batch, so this entry starts a new one and waits again.
    EXPECT_EQ(readAll(logPath()).size(), afterSize);
    // A real wait, since the test clock stands still: the age of a batch does not follow the time
    // in the stamps. The extra 50 ms put it clearly past the bound, so flush(true) now finds the
    // batch due.
    QThread::msleep(LogFile::kBatchMillis + 50);
    app.RunLogFlush()(true);
    EXPECT_TRUE(decode(readAll(logPath()).mid(2)).endsWith(QStringLiteral("waits On 05-03-2026 | 07:08:09 \r\n")));
}
