// The program's log as a value of its own: handed settings and texts, with no application object
// behind it, it writes, keeps quiet and lays entries out as those settings say.
#include "support/TestSupport.h"
#include "app/AppSettings.h"
#include "app/DriveInventory.h"
#include "app/ProgramLog.h"
#include "app/StringTable.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The string tables are resources of an object library; referencing them keeps them linked in.
static const bool g_stringsLinked = [] {
    Q_INIT_RESOURCE(vantrell_resources);
    return true;
}();

namespace {

QString readLog(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll().mid(2);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

TEST(ProgramLog, WritesAsTheSettingsItIsHandedSay)
{
    LogFile::setClockForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)); });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("VTLOGFILE"));
    AppSettings settings;
    settings.m_bLoggingEnabled = 1;
    settings.m_nLanguage = 0;

    ProgramLog log;
    log.openIn(folder, dir.path());   // the folder is made, one level
    ASSERT_TRUE(log.isOpen());
    log.write(QStringLiteral("first"), settings, LanguageTexts{0});
    log.write(QStringLiteral("in German"), settings, LanguageTexts{1});
    settings.m_bLoggingEnabled = 0;
    log.write(QStringLiteral("while off"), settings, LanguageTexts{0});
    EXPECT_FALSE(log.runSink(settings, LanguageTexts{0}));
    settings.m_bLoggingEnabled = 1;
    settings.m_nLanguage = 3;   // the Japanese layout: the stamp first
    log.write(QStringLiteral("second"), settings, LanguageTexts{0});
    const auto sink = log.runSink(settings, LanguageTexts{0});
    ASSERT_TRUE(sink);
    sink(QStringLiteral("from a run"));
    log.runFlush()(false);
    log.close();
    LogFile::setClockForTests({});

    EXPECT_EQ(readLog(folder + QStringLiteral("/Vantrell.log")),
              QStringLiteral("first On 05-03-2026 | 07:08:09 \r\n"
                             "in German am 05-03-2026 | 07:08:09 \r\n"
                             "2026-03-05/07:08:09 second\r\n"
                             "2026-03-05/07:08:09 from a run\r\n"));
}

TEST(ProgramLog, FolderOfTheSettingAndOfADriveRoot)
{
    AppSettings settings;
    DriveInventory drives;
    DriveInfo data;
    data.strRootPath = QStringLiteral("E:\\");
    data.strMountPoint = QStringLiteral("/media/u/Data");
    drives.m_drives.push_back(data);

    struct Case { const char* setting; const char* folder; };
    const Case cases[] = {
        {"/home/u/logs", "/home/u/logs"},
        {"e:\\", "/media/u/Data/VTLOGFILE"},
        {"E:/", "/media/u/Data/VTLOGFILE"},
        {"F:\\", ""},   // no such drive: no folder
    };
    for (const Case& c : cases) {
        settings.m_strLogFolder = QString::fromUtf8(c.setting);
        EXPECT_EQ(ProgramLog::folderPath(settings, drives), QString::fromUtf8(c.folder)) << c.setting;
    }
}

} // namespace
