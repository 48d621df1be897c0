#include "schedule/TaskFiles.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/ByteNames.h"
#include "platform/KnownFolders.h"
#include "platform/PrivateFile.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile = platform::safefile;

namespace {

bool writeAll(const QString& path, const QByteArray& bytes)
{
    // Private before a byte is written: the file names what the user erases.
    return platform::writePrivateFile(path, bytes);
}

bool holdsLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// UTF-16 units of bytes (an even count), the byte order given.
bool decodeUtf16(const char* data, qsizetype size, bool bigEndian, QString& text)
{
    if (size % 2 != 0)
        return false;
    QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           QStringConverter::Flag::Stateless);
    text = decoder.decode(QByteArrayView(data, size));
    if (decoder.hasError())
        return false;
    // An unpaired surrogate is no character of any path (the decoder passes it through).
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

bool decodeUtf8(const char* data, qsizetype size, QString& text)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = decoder.decode(QByteArrayView(data, size));
    return !decoder.hasError();
}

// A noncharacter alone: no absolute path, and no line of a list that can be read.
const QString& unreadableLine()
{
    static const QString line(QChar(char16_t(0xFFFF)));
    return line;
}

// A path as one line of a marked list: its stored form, with control characters escaped too,
// so that every name fits on one line (the reader refuses such a line by its number).
QByteArray byteListLine(const QString& path)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const QString stored = platform::names::toStoredText(path);
    QByteArray line;
    line.reserve(stored.size());
    for (const QChar c : stored) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F) {
            line += "\\x";
            line += kHex[u >> 4];
            line += kHex[u & 0xF];
        } else {
            line += QStringView(&c, 1).toUtf8();
        }
    }
    return line;
}

// The lines of a marked list (the bytes after its mark line).
QStringList byteListLines(QByteArrayView bytes)
{
    QList<QByteArrayView> raw;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        raw << line;
        start = end + 1;
    }
    QStringList lines;
    for (const QByteArrayView line : std::as_const(raw)) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(line);
        bool ok = !decoder.hasError();
        const QString path = ok ? platform::names::fromStoredText(text, &ok) : QString();
        lines << (ok ? path : unreadableLine());
    }
    return lines;
}

QStringList splitAt(const QString& text, const QString& lineEnd)
{
    QStringList lines = text.split(lineEnd);
    // The line end of the last line does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

namespace {

// A character a task name may hold; a combining mark only after another allowed character.
bool allowedInName(char32_t u, bool first)
{
    if ((u >= '0' && u <= '9') || u == '_' || u == '-' || u == '.')
        return true;
    if (QChar::isLetter(u))
        return true;
    switch (QChar::category(u)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
        return !first;
    default:
        return false;
    }
}

} // namespace

bool TaskFiles::IsValidTaskName(const QString& name)
{
    if (name.isEmpty() || name.size() > 200 || name == QLatin1String(".")
        || name.contains(QLatin1String("..")))
        return false;
    return RefusedNameCharacters(name).isEmpty();
}

QString TaskFiles::RefusedNameCharacters(const QString& name)
{
    QList<char32_t> refused;
    bool first = true;
    for (const char32_t u : name.toUcs4()) {
        // An unpaired surrogate comes out of toUcs4 as U+FFFD: refused like any other non-letter.
        if (!allowedInName(u, first) && !refused.contains(u))
            refused.append(u);
        first = false;
    }
    QStringList shown;
    for (const char32_t u : std::as_const(refused)) {
        if (QChar::isPrint(u) && !QChar::isSpace(u) && u != 0xFFFD)
            shown << QLatin1Char('\'') + QString::fromUcs4(&u, 1) + QLatin1Char('\'');
        else
            shown << QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
    }
    return shown.join(QLatin1Char(' '));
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

bool TaskFiles::HoldsControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

bool TaskFiles::DecodeLines(const QByteArray& bytes, QStringList& lines, QString& reason,
                            const LanguageTexts& texts)
{
    lines.clear();
    // A list of names as bytes: each line is read on its own.
    for (const char* end : {"\n", "\r\n"}) {
        const QByteArray mark = QByteArray(kByteListMark) + end;
        if (bytes.startsWith(mark)) {
            lines = byteListLines(QByteArrayView(bytes).sliced(mark.size()));
            return true;
        }
    }
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    QString text;
    bool ok = false;
    bool utf16 = false;
    if (n >= 2 && uchar(p[0]) == 0xFF && uchar(p[1]) == 0xFE) {
        utf16 = true;
        ok = decodeUtf16(p + 2, n - 2, false, text);
    } else if (n >= 2 && uchar(p[0]) == 0xFE && uchar(p[1]) == 0xFF) {
        utf16 = true;
        ok = decodeUtf16(p + 2, n - 2, true, text);
    } else if (n >= 3 && uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF) {
        ok = decodeUtf8(p + 3, n - 3, text);
    } else if (const void* zero = std::memchr(p, 0, size_t(n))) {
        // No path holds a zero byte, so text with one is UTF-16 without its mark: the zero high
        // byte of an ASCII character comes second in little-endian order, first in big-endian.
        utf16 = true;
        const bool bigEndian = (static_cast<const char*>(zero) - p) % 2 == 0;
        ok = decodeUtf16(p, n, bigEndian, text);
    } else {
        ok = decodeUtf8(p, n, text);
    }
    if (!ok) {
        reason = texts.text(ids::kFileNotText);
        return false;
    }
    if (utf16) {
        lines = splitAt(text, QStringLiteral("\r\n"));
    } else {
        lines = splitAt(text, QStringLiteral("\n"));
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
    }
    return true;
}

TaskFiles::ReadResult TaskFiles::ReadPathFile(const QString& path, const LanguageTexts& texts)
{
    ReadResult r;
    QByteArray bytes;
    const safefile::ReadResult read = safefile::readRegularFile(path, kMaxFileBytes, bytes);
    switch (read.status) {
    case safefile::ReadStatus::Ok:
        break;
    case safefile::ReadStatus::Missing:
        r.missing = true;
        r.reason = texts.text(ids::kFileMissing);
        return r;
    case safefile::ReadStatus::Link:
        r.reason = texts.text(ids::kFileIsLink);
        return r;
    case safefile::ReadStatus::NotRegular:
        r.reason = texts.text(ids::kFileNotRegular);
        return r;
    case safefile::ReadStatus::TooLarge:
        r.reason = texts.text(ids::kFileTooLarge).arg(kMaxFileBytes / (1024 * 1024));
        return r;
    case safefile::ReadStatus::Error:
        r.reason = texts.text(ids::kFileCannotOpen).arg(QString::fromLocal8Bit(std::strerror(read.error)));
        return r;
    }
    r.ok = DecodeLines(bytes, r.lines, r.reason, texts);
    return r;
}

// ---- the lines of a file, read as a stream -------------------------------------------------------

namespace {

// Bytes read at a time.
constexpr qsizetype kStreamBlock = qsizetype(1) << 20;

} // namespace

TaskFiles::LineStream::LineStream() = default;

TaskFiles::LineStream::~LineStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TaskFiles::LineStream::fail(const QString& reason)
{
    m_failed = true;
    m_reason = reason;
    m_lines.clear();
    m_nextLine = 0;
    m_pending.clear();
    return false;
}

bool TaskFiles::LineStream::open(const QString& path, const LanguageTexts& texts)
{
    m_texts = texts;
    const QByteArray native = platform::names::toBytes(path);
    // As readRegularFile opens: a FIFO does not block, a link is not followed, only a regular
    // file of at most the limit is read.
    platform::UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        // Told as a whole read tells it (that read stops at the same checks).
        const ReadResult read = ReadPathFile(path, texts);
        m_missing = read.missing;
        return fail(read.reason.isEmpty() ? texts.text(ids::kFileNotText) : read.reason);
    }
    m_fd = fd.release();
    // The encoding, from the file's start as DecodeLines decides it.
    while (!m_atEnd && m_pending.size() < qsizetype(std::strlen(kByteListMark)) + 2)
        if (!readBlock())
            return false;
    for (const char* end : {"\n", "\r\n"}) {
        const QByteArray mark = QByteArray(kByteListMark) + end;
        if (m_pending.startsWith(mark)) {
            m_encoding = Encoding::ByteList;
            m_pending.remove(0, mark.size());
            return true;
        }
    }
    const QByteArray& p = m_pending;
    if (p.size() >= 2 && uchar(p[0]) == 0xFF && uchar(p[1]) == 0xFE) {
        m_encoding = Encoding::Utf16LE;
        m_pending.remove(0, 2);
    } else if (p.size() >= 2 && uchar(p[0]) == 0xFE && uchar(p[1]) == 0xFF) {
        m_encoding = Encoding::Utf16BE;
        m_pending.remove(0, 2);
    } else if (p.size() >= 3 && uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF) {
        m_encoding = Encoding::Utf8;
        m_pending.remove(0, 3);
    } else {
        // Without a mark: UTF-16 when a zero byte stands anywhere in the file, its byte order by
        // where the first one stands. Looked for block by block; only its offset is kept.
        int64_t offset = 0;
        qsizetype zero = m_pending.indexOf('\0');
        if (zero < 0) {
            QByteArray block(kStreamBlock, Qt::Uninitialized);
            const off_t start = off_t(m_pending.size());
            offset = start;
            for (;;) {
                const ssize_t n = ::pread(m_fd, block.data(), size_t(block.size()), offset);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                const void* z = std::memchr(block.constData(), 0, size_t(n));
                if (z) {
                    zero = qsizetype(offset - start) + (static_cast<const char*>(z) - block.constData())
                           + m_pending.size();
                    break;
                }
                offset += n;
            }
        }
        if (zero >= 0)
            m_encoding = zero % 2 == 0 ? Encoding::Utf16BE : Encoding::Utf16LE;
        else
            m_encoding = Encoding::Utf8;
    }
    return true;
}

bool TaskFiles::LineStream::readBlock()
{
    const qsizetype had = m_pending.size();
    m_pending.resize(had + kStreamBlock);
    for (;;) {
        const ssize_t n = ::read(m_fd, m_pending.data() + had, size_t(kStreamBlock));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            m_pending.resize(had);
            return fail(m_texts.text(ids::kFileCannotOpen).arg(QString::fromLocal8Bit(std::strerror(error))));
        }
        m_pending.resize(had + n);
        if (n == 0)
            m_atEnd = true;
        return true;
    }
}

bool TaskFiles::LineStream::next(QString& line)
{
    while (!m_failed) {
        if (m_nextLine < m_lines.size()) {
            line = m_lines[m_nextLine++];
            return true;
        }
        m_lines.clear();
        m_nextLine = 0;
        if (m_atEnd && m_pending.isEmpty())
            return false;
        if (!m_atEnd && !readBlock())
            return false;
        // Decoded up to the end of the last whole line read (the rest waits for the next block);
        // at the end of the file, all of it, as a whole read splits its last part.
        const bool utf16 = m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE;
        qsizetype cut = m_pending.size();
        if (!m_atEnd) {
            cut = -1;
            if (utf16) {
                const char* crlf = m_encoding == Encoding::Utf16LE ? "\r\0\n\0" : "\0\r\0\n";
                for (qsizetype at = m_pending.lastIndexOf(QByteArrayView(crlf, 4)); at >= 0;
                     at = at > 0 ? m_pending.lastIndexOf(QByteArrayView(crlf, 4), at - 1) : -1) {
                    if (at % 2 == 0) {
                        cut = at + 4;
                        break;
                    }
                }
            } else {
                const qsizetype lf = m_pending.lastIndexOf('\n');
                cut = lf < 0 ? -1 : lf + 1;
            }
            if (cut < 0)
                continue;   // no line ends in what was read: read on
        }
        const QByteArrayView part(m_pending.constData(), cut);
        if (m_encoding == Encoding::ByteList) {
            m_lines = byteListLines(part);
        } else {
            QString text;
            const bool ok = utf16 ? decodeUtf16(part.data(), part.size(), m_encoding == Encoding::Utf16BE, text)
                                  : decodeUtf8(part.data(), part.size(), text);
            if (!ok)
                return fail(m_texts.text(ids::kFileNotText));
            if (utf16) {
                m_lines = splitAt(text, QStringLiteral("\r\n"));
            } else {
                m_lines = splitAt(text, QStringLiteral("\n"));
                for (QString& l : m_lines)
                    if (l.endsWith(QLatin1Char('\r')))
                        l.chop(1);
            }
        }
        m_pending.remove(0, cut);
    }
    return false;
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

bool TaskFiles::WriteTaskFile(const QString& path, const QStringList& paths)
{
    // A file of that name would be read by no start: "$VTFST-EraseTraces" runs the traces.
    if (QFileInfo(path).fileName() == QLatin1String(kTracesTaskName))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    // The folder of the task files is as private as the files: their names say what is erased.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner))
        return false;
    QStringList lines{QString()};
    for (const QString& p : paths)
        if (!holdsLineBreak(p))
            lines << p;
    return writeAll(path, EncodeUtf16Lines(lines));
}

QStringList TaskFiles::ReadTaskFile(const QString& path)
{
    // Only the lines are wanted: the reason of a refusal is not shown.
    const ReadResult read = ReadPathFile(path, LanguageTexts::system());
    QStringList result;
    for (const QString& line : read.lines)
        if (line.size() > 4)
            result << line;
    return result;
}

bool TaskFiles::WriteListFile(const QString& path, const QStringList& paths)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes = QByteArray(kByteListMark) + '\n';
    for (const QString& p : paths)
        bytes += byteListLine(p) + '\n';
    return writeAll(path, bytes);
}

bool TaskFiles::IsUnreadableLine(const QString& line)
{
    return line == unreadableLine();
}
