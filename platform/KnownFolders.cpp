/*
 * Works out the desktop user's folders from environment variables and one configuration file.
 * Nothing is cached, so a changed variable takes effect on the next call. A base folder comes from
 * its variable when that holds an absolute path, otherwise from a fixed place below the home,
 * which is why homeFolder() underlies most of the others. User folders such as music go through
 * userDir(), which looks for its file below configHome(). folderPath() just hands a CSIDL number
 * on to these functions.
 */
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <sys/stat.h>

namespace platform::knownfolders {

namespace {

// The XDG rules: a variable that is unset, empty or relative is ignored.
QString absoluteEnv(const char* name)
{
    const QString v = qEnvironmentVariable(name);
    return (!v.isEmpty() && QDir::isAbsolutePath(v)) ? QDir::cleanPath(v) : QString();
}

// With HOME=/home/ann and XDG_CACHE_HOME unset, or set to the relative "cache", cacheHome() gives
// /home/ann/.cache.
QString orDefault(const char* name, const char* belowHome)
{
    const QString v = absoluteEnv(name);
    return v.isEmpty() ? homeFolder() + QLatin1Char('/') + QLatin1String(belowHome) : v;
}

struct UserDirDefault
{
    const char* key;
    const char* belowHome;
};

// xdg-user-dirs' own defaults (its English names).
constexpr UserDirDefault kUserDirDefaults[] = {
    {"DESKTOP", "Desktop"},     {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
    {"MUSIC", "Music"},         {"PICTURES", "Pictures"},   {"VIDEOS", "Videos"},
    {"TEMPLATES", "Templates"}, {"PUBLICSHARE", "Public"},
};

// One line of user-dirs.dirs: XDG_NAME_DIR="$HOME/Something" or an absolute path in quotes.
QString parseUserDirsLine(const QString& line, const QString& wanted)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('#')))
        return {};
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // The first '=' splits the line, so a folder name may hold further ones.
    if (eq < 0 || t.left(eq).trimmed() != QStringLiteral("XDG_%1_DIR").arg(wanted))
        return {};
    QString v = t.mid(eq + 1).trimmed();
    // The size test stops a lone quote, which both starts and ends the text, from passing as a
    // quoted value.
    if (v.size() < 2 || !v.startsWith(QLatin1Char('"')) || !v.endsWith(QLatin1Char('"')))
        return {};
    v = v.mid(1, v.size() - 2);
    v.replace(QStringLiteral("\\\""), QStringLiteral("\"")); // the file's one escape
    if (v == QLatin1String("$HOME"))
        return homeFolder();
    // Dropping five characters removes $HOME but keeps the slash: "$HOME/Music" leaves "/Music" to
    // append to the home.
    if (v.startsWith(QLatin1String("$HOME/")))
        return QDir::cleanPath(homeFolder() + v.mid(5));
    if (QDir::isAbsolutePath(v))
        return QDir::cleanPath(v);
    return {};
}

} // namespace

QString homeFolder()
{
    const QString h = absoluteEnv("HOME");
    return h.isEmpty() ? QDir::homePath() : h;
}

QString configHome() { return orDefault("XDG_CONFIG_HOME", ".config"); }
QString dataHome() { return orDefault("XDG_DATA_HOME", ".local/share"); }
QString cacheHome() { return orDefault("XDG_CACHE_HOME", ".cache"); }
QString runtimeFolder() { return absoluteEnv("XDG_RUNTIME_DIR"); }

QString tempFolder()
{
    const QString t = absoluteEnv("TMPDIR");
    return t.isEmpty() ? QStringLiteral("/tmp") : t;
}

QString userDir(const QString& key)
{
    QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        QString found;
        while (!in.atEnd()) {
            const QString v = parseUserDirsLine(in.readLine(), key);
            // Empty stands for another key as well as for an unusable value, so a broken later
            // line does not undo a good earlier one.
            if (!v.isEmpty())
                found = v; // a later line wins, as when the shell sources the file
        }
        if (!found.isEmpty())
            return found;
    }
    // Reached when the file cannot be opened or names no usable folder for the key. A key missing
    // from the defaults ends at the home itself.
    for (const auto& d : kUserDirDefaults)
        if (key == QLatin1String(d.key))
            return homeFolder() + QLatin1Char('/') + QLatin1String(d.belowHome);
    return homeFolder();
}

QString desktopFolder() { return userDir(QStringLiteral("DESKTOP")); }
QString documentsFolder() { return userDir(QStringLiteral("DOCUMENTS")); }
QString trashFolder() { return dataHome() + QStringLiteral("/Trash"); }

QString programDataFolder()
{
    const QString dir = dataHome() + QStringLiteral("/Vantrell");
    const QByteArray native = QFile::encodeName(dir);
    struct stat st;
    // A folder that is already there keeps its mode. mkpath() comes first because mkdir() creates
    // a single level and fails without its parent.
    if (::stat(native.constData(), &st) != 0) {
        QDir().mkpath(dataHome());
        // mkdir applies the umask on top, which can only take rights away from 0700.
        ::mkdir(native.constData(), 0700);
    }
    return dir;
}

QString folderPath(int csidl)
{
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return desktopFolder();
    case CSIDL_PERSONAL: return documentsFolder();
    case CSIDL_BITBUCKET: return trashFolder();
    case CSIDL_MYMUSIC: return userDir(QStringLiteral("MUSIC"));
    case CSIDL_MYVIDEO: return userDir(QStringLiteral("VIDEOS"));
    case CSIDL_MYPICTURES: return userDir(QStringLiteral("PICTURES"));
    case CSIDL_TEMPLATES: return userDir(QStringLiteral("TEMPLATES"));
    case CSIDL_APPDATA: return configHome();
    case CSIDL_LOCAL_APPDATA: return dataHome();
    case CSIDL_INTERNET_CACHE: return cacheHome();
    case CSIDL_PROFILE: return homeFolder();
    default: return {};
    }
}

} // namespace platform::knownfolders
