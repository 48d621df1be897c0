#include "schedule/TaskFiles.h"

#include "platform/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// A task or list file larger than this is not a list of paths.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

bool readAll(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > kMaxFileBytes)
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool holdsLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

bool TaskFiles::IsValidTaskName(const QString& name)
{
    if (name.isEmpty() || name.size() > 200 || name == QLatin1String(".")
        || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                        || u == '_' || u == '-' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

QString TaskFiles::TaskFolder(const QString& appFolder)
{
    QString folder = appFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(kTaskFolderName) + QLatin1Char('/');
}

QString TaskFiles::TaskFilePath(const QString& appFolder, const QString& name)
{
    return TaskFolder(appFolder) + name;
}

QString TaskFiles::ExplorerListFilePath()
{
    QString folder = platform::knownfolders::folderPath(platform::knownfolders::CSIDL_LOCAL_APPDATA);
    if (folder.isEmpty())
        folder = platform::knownfolders::dataHome();
    return folder + QLatin1Char('/') + QLatin1String(kListFileName);
}

QString TaskFiles::DecodeUtf16(const QByteArray& bytes)
{
    const int n = int(bytes.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    bool bigEndian = false;
    int first = 0;
    if (n > 0 && p[0] == 0xFF && p[1] == 0xFE) {
        first = 1;
    } else if (n > 0 && p[0] == 0xFE && p[1] == 0xFF) {
        first = 1;
        bigEndian = true;
    }
    QString text;
    text.reserve(n - first);
    for (int i = first; i < n; ++i) {
        const char16_t u = bigEndian ? char16_t((p[2 * i] << 8) | p[2 * i + 1])
                                     : char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        text.append(QChar(u));
    }
    return text;
}

QByteArray TaskFiles::EncodeUtf16Lines(const QStringList& lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    auto put = [&bytes](char16_t u) {
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    };
    for (const QString& line : lines) {
        for (const QChar c : line)
            put(c.unicode());
        put(u'\r');
        put(u'\n');
    }
    return bytes;
}

QStringList TaskFiles::SplitLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // The line end of the last line does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool TaskFiles::WriteTaskFile(const QString& path, const QStringList& paths)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList lines{QString()};
    for (const QString& p : paths)
        if (!holdsLineBreak(p))
            lines << p;
    return writeAll(path, EncodeUtf16Lines(lines));
}

QStringList TaskFiles::ReadTaskFile(const QString& path)
{
    QByteArray bytes;
    if (!readAll(path, bytes))
        return {};
    QStringList result;
    for (const QString& line : SplitLines(DecodeUtf16(bytes)))
        if (line.size() > 4)
            result << line;
    return result;
}

bool TaskFiles::WriteListFile(const QString& path, const QStringList& paths)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList lines;
    for (const QString& p : paths)
        if (!holdsLineBreak(p))
            lines << p;
    return writeAll(path, EncodeUtf16Lines(lines));
}

bool TaskFiles::ReadListFile(const QString& path, QStringList& lines)
{
    QByteArray bytes;
    if (!readAll(path, bytes))
        return false;
    lines = SplitLines(DecodeUtf16(bytes));
    return true;
}
