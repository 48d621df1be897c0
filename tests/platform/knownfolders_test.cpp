/*
 * Checks the folder lookups against the environment they read. Tests that depend on XDG or HOME
 * paths first build a ScratchHome, whose own paths serve as the expected values, so it has to
 * exist before the first lookup. From there they change variables, write a user-dirs.dirs file or
 * remove a folder, and ask again. This works because the lookups read their sources at call time,
 * and the CSIDL lookup has to agree with the named functions.
 */
#include "platform/KnownFolders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform::knownfolders;

namespace {

// Returns void because ASSERT_TRUE needs that; a failed open leaves only this helper and the
// calling test runs on. The QFile destructor flushes the text, so the file is complete when the
// caller looks folders up.
void writeUserDirs(const QString& configHome, const QByteArray& text)
{
    QFile f(configHome + "/user-dirs.dirs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(KnownFolders, XdgBaseFoldersFollowTheEnvironmentAtCallTime)
{
    testsupport::ScratchHome home;
    EXPECT_EQ(configHome(), home.configHome());
    EXPECT_EQ(dataHome(), home.dataHome());
    EXPECT_EQ(folderPath(CSIDL_APPDATA), home.configHome());
    EXPECT_EQ(folderPath(CSIDL_LOCAL_APPDATA), home.dataHome());
    EXPECT_EQ(folderPath(CSIDL_PROFILE), home.path());
    EXPECT_EQ(trashFolder(), home.dataHome() + "/Trash");
    EXPECT_EQ(folderPath(CSIDL_BITBUCKET), home.dataHome() + "/Trash");

    // The first home is still alive here, so a path kept from the lookups above would show up as
    // the old folder.
    testsupport::ScratchHome other;
    EXPECT_EQ(configHome(), other.configHome()) << "no value is cached";
}

TEST(KnownFolders, UnsetOrRelativeXdgVariablesFallBackBelowHome)
{
    testsupport::ScratchHome home;
    struct Case
    {
        const char* var;
        QString (*fn)();
        const char* below;
    } cases[] = {
        {"XDG_CONFIG_HOME", configHome, "/.config"},
        {"XDG_DATA_HOME", dataHome, "/.local/share"},
        {"XDG_CACHE_HOME", cacheHome, "/.cache"},
    };
    // A relative value has to give the same default as an unset variable. For example,
    // XDG_CACHE_HOME=relative/path still yields the home path plus /.cache.
    for (const Case& c : cases) {
        const QByteArray saved = qgetenv(c.var);
        qunsetenv(c.var);
        EXPECT_EQ(c.fn(), home.path() + c.below) << c.var;
        qputenv(c.var, "relative/path");
        EXPECT_EQ(c.fn(), home.path() + c.below) << c.var;
        // Puts the scratch home's value back, so the next case starts from the environment that
        // the fixture set up.
        qputenv(c.var, saved);
    }
}

TEST(KnownFolders, TempAndRuntimeFolders)
{
    testsupport::ScratchHome home;
    qputenv("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(tempFolder(), "/var/tmp/x");
    qunsetenv("TMPDIR");
    EXPECT_EQ(tempFolder(), "/tmp");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4711");
    EXPECT_EQ(runtimeFolder(), "/run/user/4711");
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(runtimeFolder(), QString());
}

TEST(KnownFolders, UserDirsFromXdgUserDirsFile)
{
    testsupport::ScratchHome home;
    // Without the file: the usual defaults.
    EXPECT_EQ(desktopFolder(), home.path() + "/Desktop");
    EXPECT_EQ(documentsFolder(), home.path() + "/Documents");
    EXPECT_EQ(folderPath(CSIDL_PERSONAL), home.path() + "/Documents");

    // Covers the forms a value can take: $HOME with a folder behind it, an absolute path with
    // escaped quotes, and $HOME alone, which gives the home itself. The relative pictures entry
    // and the absent videos entry both end at their defaults, /Pictures and /Videos.
    writeUserDirs(home.configHome(),
                  "# written by xdg-user-dirs-update\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                  "XDG_DOCUMENTS_DIR=\"/srv/docs of \\\"me\\\"\"\n"
                  "XDG_MUSIC_DIR=\"$HOME\"\n"
                  "XDG_PICTURES_DIR=\"relative/ignored\"\n");
    EXPECT_EQ(desktopFolder(), home.path() + "/Schreibtisch");
    EXPECT_EQ(folderPath(CSIDL_DESKTOP), home.path() + "/Schreibtisch");
    EXPECT_EQ(documentsFolder(), "/srv/docs of \"me\"");
    EXPECT_EQ(folderPath(CSIDL_MYMUSIC), home.path());
    EXPECT_EQ(folderPath(CSIDL_MYPICTURES), home.path() + "/Pictures");
    EXPECT_EQ(folderPath(CSIDL_MYVIDEO), home.path() + "/Videos");
}

TEST(KnownFolders, UnknownCsidlHasNoFolder)
{
    EXPECT_EQ(folderPath(0x0026 /* program files */), QString());
}

TEST(KnownFolders, ProgramDataFolderIsCreatedPrivate)
{
    testsupport::ScratchHome home;
    QDir(home.dataHome()).removeRecursively(); // also the parents are made
    // With an empty mask the folder shows the mode it was really created with; under a mask of 077
    // even a 0777 request would come out as 0700. The mask belongs to the whole process, so it is
    // restored before any check can leave the test.
    const mode_t old = umask(0);
    const QString dir = programDataFolder();
    umask(old);
    EXPECT_EQ(dir, home.dataHome() + "/Vantrell");
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(programDataFolder(), dir) << "a second call keeps the folder";
}
