#include "app/IgnoreList.h"

#include "app/VantrellFileEraserApp.h"
#include "platform/KnownFolders.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The text of the file as a reader in Unicode text mode sees it: UTF-16LE after its byte-order
// mark, UTF-8 after a UTF-8 mark, else the locale's (UTF-8) text.
QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xff\xfe")) {
        QString text;
        text.reserve(bytes.size() / 2);
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
        return text;
    }
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromLocal8Bit(bytes);
}

} // namespace

std::optional<QStringList> ReadIgnoreFileList(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    QStringList entries;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return entries;
    // Every line to the end: the file starts with an empty line, so stopping at an empty line
    // would lose every entry.
    const QStringList lines = decodeText(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.size() <= 4)
            continue;
        entries.append(line.mid(1));
    }
    return entries;
}

void CVantrellFileEraserApp::LoadIgnoreFileList()
{
    // Start-up sets the program folder; a caller before that still reads the right file.
    const QString folder = m_strAppFolder.isEmpty()
                               ? platform::knownfolders::programDataFolder() + QLatin1Char('/')
                               : m_strAppFolder;
    if (std::optional<QStringList> entries = ReadIgnoreFileList(folder + QStringLiteral("IgnoreFileList")))
        m_ignoreList = *entries;
}

QByteArray IgnoreFileListBytes(const QStringList& entries, bool (*isFolder)(const QString&))
{
    QString text = QStringLiteral("\r\n");
    for (const QString& entry : entries)
        text += (isFolder(entry) ? QLatin1Char('1') : QLatin1Char('0')) + entry + QStringLiteral("\r\n");
    QByteArray bytes("\xff\xfe", 2);
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool WriteIgnoreFileList(const QString& path, const QStringList& entries)
{
    const QByteArray bytes = IgnoreFileListBytes(entries, [](const QString& entry) {
        // The flag says what the path is now; a path that is gone is written as a folder.
        const QFileInfo info(entry);
        return !info.exists() || info.isDir();
    });
    // Private like the program's other files: it names what the user keeps from erasure.
    return platform::writePrivateFile(path, bytes);
}
