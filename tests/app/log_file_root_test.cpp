// The log on a volume that runs full (a tiny tmpfs): the user is told once, the file keeps only
// whole entries, and once there is room again the log goes on with a note of what was lost.
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "support/LoopVolume.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

static const bool g_stringsLinked = [] {
    Q_INIT_RESOURCE(vantrell_resources);
    return true;
}();

namespace {

class FullVolumeLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::haveRoot())
            GTEST_SKIP() << "needs root to mount a tmpfs";
        ASSERT_TRUE(m_mount.isValid());
        ASSERT_TRUE(m_tmpfs.mountTmpfs(m_mount.path(), QStringLiteral("size=256k,mode=0755")))
            << m_tmpfs.error().toStdString();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        CVantrellFileEraserApp& app = theApp();
        app.m_logFile.close();
        app.m_strAppFolder = m_home.dataHome() + QStringLiteral("/Vantrell/");
        app.m_strLogFolder = m_mount.path() + QStringLiteral("/VTLOGFILE");
        app.m_bLoggingEnabled = 1;
        app.m_nLanguage = 0;
        app.m_wUiLangId = 9;
        QCoreApplication::processEvents(); // nothing of an earlier test is shown here
        SetMessageBoxNonInteractive(false);
        SetMessagePresenter([this](const MessageRequest& r) {
            m_shown << r.mainText;
            return int(IDOK);
        });
    }
    void TearDown() override
    {
        SetMessagePresenter({});
        theApp().m_logFile.close();
        m_tmpfs.unmount();
    }

    QString logPath() const { return theApp().m_strLogFolder + QStringLiteral("/Vantrell.log"); }

    // Fills the volume: what is left cannot hold even one more page.
    void fill()
    {
        QFile filler(m_mount.path() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

    QTemporaryDir m_mount;
    testsupport::ScratchMount m_tmpfs;
    testsupport::ScratchHome m_home;
    QStringList m_shown;
};

// An entry long enough to cross page boundaries, so that some writes stop in the middle of it.
QString entryText(int i)
{
    return QStringLiteral("entry %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(180, QLatin1Char('x'))
           + QStringLiteral(" end %1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(FullVolumeLog, FullDiskIsSaidOnceAndLeavesOnlyWholeEntries)
{
    CVantrellFileEraserApp& app = theApp();
    app.LogStartMessage();
    ASSERT_TRUE(app.m_logFile.isOpen());
    fill();

    constexpr int kEntries = 60;
    for (int i = 0; i < kEntries; ++i)
        app.WriteLogEntry(entryText(i));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_shown.size(), 1) << "the full disk is said exactly once";
    EXPECT_TRUE(m_shown[0].startsWith(QStringLiteral("The log file ") + logPath() + QStringLiteral(" cannot be written (")))
        << m_shown[0].toStdString();

    // Room again: the log goes on, after a note of the entries it lost.
    ASSERT_TRUE(QFile::remove(m_mount.path() + QStringLiteral("/filler")));
    app.WriteLogEntry(QStringLiteral("after the disk had room again"));
    app.m_logFile.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_shown.size(), 1);

    QFile f(logPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size() % 2, 0) << "the log is whole UTF-16";
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString()) << "the log ends with a whole line";

    // Every entry in the file is whole; those that are missing are counted in the note.
    static const QRegularExpression entry(QStringLiteral("^entry (\\d{4}) x{180} end \\1 On \\d\\d-\\d\\d-\\d{4} \\| \\d\\d:\\d\\d:\\d\\d $"));
    int written = 0;
    int next = 0;
    QString note;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("entry "))) {
            const QRegularExpressionMatch m = entry.match(line);
            ASSERT_TRUE(m.hasMatch()) << "a cut entry: " << line.toStdString();
            EXPECT_EQ(m.captured(1).toInt(), next) << "entries are written in order, without gaps before the failure";
            ++next;
            ++written;
        } else if (line.contains(QStringLiteral("log entries could not be written"))) {
            note = line;
        }
    }
    EXPECT_LT(written, kEntries) << "the volume was never full";
    EXPECT_TRUE(note.startsWith(QStringLiteral("%1 log entries could not be written. On ").arg(kEntries - written)))
        << note.toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("after the disk had room again On "))) << lines.last().toStdString();
}

// The run that lost entries ends while the disk is still full; the next run that can write says
// how many were lost, once, before its own start entry, which it writes once.
TEST_F(FullVolumeLog, TheNextRunTellsOnceWhatAnEarlierRunLost)
{
    CVantrellFileEraserApp& app = theApp();
    app.LogStartMessage();
    ASSERT_TRUE(app.m_logFile.isOpen());
    fill();
    constexpr int kEntries = 60;
    for (int i = 0; i < kEntries; ++i)
        app.WriteLogEntry(entryText(i));
    app.m_logFile.close();   // the run ends, its disk still full

    ASSERT_TRUE(QFile::remove(m_mount.path() + QStringLiteral("/filler")));
    app.LogStartMessage();   // the next run
    app.WriteLogEntry(QStringLiteral("the next run's entry"));
    app.m_logFile.close();
    app.LogStartMessage();   // and the one after it: nothing more to tell
    app.m_logFile.close();

    QFile f(logPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    const int written = int(text.count(QStringLiteral("entry 00")));
    ASSERT_LT(written, kEntries) << "the volume was never full";
    EXPECT_EQ(text.count(QStringLiteral("log entries could not be written")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("%1 log entries could not be written. On ").arg(kEntries - written)))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Vantrell File Start")), 3) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("log entries could not be written")),
              text.indexOf(QStringLiteral("the next run's entry")));
}
