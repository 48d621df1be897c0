#include "app/LogFile.h"

#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtEndian>

#include <atomic>

namespace {

constexpr int kStartTextId = 429;        // "Vantrell File Start"
constexpr int kErasingStartTextId = 426; // "Start Erasing Process"
constexpr int kOnWordId = 431;           // "On"
constexpr int kJapanese = 3;

const QString kContinuation = QStringLiteral("\n") + QString(20, QLatin1Char(' ')) + QLatin1Char('-');

std::function<QDateTime()>& testClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

// ---- LogFile ------------------------------------------------------------------------------------

LogFile::~LogFile()
{
    close();
}

bool LogFile::open(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        return false;
    m_file.setFileName(path);
    const bool existed = QFileInfo::exists(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (!existed || m_file.size() == 0) {
        // A new log starts with the byte-order mark, on the disk at once.
        static const char bom[2] = {'\xFF', '\xFE'};
        if (m_file.write(bom, 2) != 2 || !m_file.flush()) {
            m_file.close();
            return false;
        }
    }
    return true;
}

bool LogFile::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

QString LogFile::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.fileName();
}

void LogFile::writeEntry(const QString& entry)
{
    const QStringList pieces = splitEntry(entry);
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    for (const QString& piece : pieces) {
        const QByteArray bytes = encode(piece);
        if (m_file.write(bytes) != bytes.size()) {
            m_file.close();
            return;
        }
    }
    // Hand the entry to the system at once (no sync: no disk write per entry), so a program that
    // is killed or crashes mid-run still leaves every entry it wrote, failures above all.
    if (!m_file.flush())
        m_file.close();
}

void LogFile::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen() && !m_file.flush())
        m_file.close();
}

void LogFile::close()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
}

QStringList LogFile::splitEntry(const QString& entry)
{
    if (entry.size() < kPieceLimit)
        return {entry};
    QStringList pieces;
    QString rest = entry;
    while (!rest.isEmpty()) {
        pieces.append(rest.left(kPieceLength));
        rest.remove(0, kPieceLength);
        if (!rest.isEmpty())
            rest.prepend(kContinuation);
    }
    return pieces;
}

QByteArray LogFile::encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2 + 16);
    auto put = [&out](char16_t unit) {
        char b[2];
        qToLittleEndian<quint16>(unit, b);
        out.append(b, 2);
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            put(u'\r');
        put(c.unicode());
    }
    return out;
}

QString LogFile::formatTimestamp(const QDateTime& local, bool japanese)
{
    const QDate d = local.date();
    const QTime t = local.time();
    if (japanese)
        return QString::asprintf("%.4d-%.2d-%.2d/%.2d:%.2d:%.2d", d.year(), d.month(), d.day(),
                                 t.hour(), t.minute(), t.second());
    return QString::asprintf("%.2d-%.2d-%.4d | %.2d:%.2d:%.2d \n", d.day(), d.month(), d.year(),
                             t.hour(), t.minute(), t.second());
}

QString LogFile::composeEntry(const QString& text, const QString& startText,
                              const QString& erasingStartText, const QString& onWord,
                              const QString& stamp, bool japanese)
{
    const QString blank = QStringLiteral(" ");
    const QString nl = QStringLiteral("\n");
    QString lead;
    if (text == startText)
        lead = QString(96, QLatin1Char('=')) + nl + nl;
    else if (text == erasingStartText)
        lead = nl;
    if (japanese)
        return lead + stamp + blank + text + nl;
    return lead + text + blank + onWord + blank + stamp;
}

QDateTime LogFile::now()
{
    const auto& clock = testClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

void LogFile::setClockForTests(std::function<QDateTime()> clock)
{
    testClock() = std::move(clock);
}

// ---- the application object's log operations --------------------------------------------------

void CVantrellFileEraserApp::LogStartMessage()
{
    const QString text = LoadStringDefault(kStartTextId);
    OpenLogFile();
    WriteLogEntry(text);
}

QString CVantrellFileEraserApp::LogFolderPath() const
{
    const QString& setting = m_strLogFolder;
    // A drive root ("E:\") names the folder VTLOGFILE at the root of that volume.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:[\\\\/]$"));
    if (setting.size() == 3 && driveRoot.match(setting).hasMatch()) {
        const QString letter = setting.left(2).toUpper();
        for (const DriveInfo& drive : m_drives)
            if (drive.strRootPath.left(2).compare(letter, Qt::CaseInsensitive) == 0)
                return QDir(drive.strMountPoint).filePath(QStringLiteral("VTLOGFILE"));
        return {};
    }
    return setting;
}

void CVantrellFileEraserApp::OpenLogFile()
{
    const QString folder = LogFolderPath();
    // A drive-root setting names the root of a volume: that is the folder that must exist.
    const QString configured = !folder.isEmpty() && folder != m_strLogFolder
                                   ? QFileInfo(folder).absolutePath() : m_strLogFolder;
    if (!QFileInfo(configured).isDir())
        WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFSaveLogMsg"), 1);
    if (folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir()) {
        // One level only: a log folder whose parent is missing leaves the log closed. The
        // program's own data folder is the exception, as the default log folder lives in it.
        const QString parent = QFileInfo(folder).absolutePath();
        if (!m_strAppFolder.isEmpty() && QDir(parent) == QDir(m_strAppFolder))
            QDir().mkpath(parent);
        QDir().mkdir(folder);
    }
    m_logFile.open(folder + QStringLiteral("/Vantrell.log"));
}

void CVantrellFileEraserApp::WriteLogEntry(QString text)
{
    if (!m_logFile.isOpen())
        return;
    if (m_bLoggingEnabled != 1)
        return;
    const QString startText = LoadStringDefault(kStartTextId);
    const QString erasingText = LoadStringDefault(kErasingStartTextId);
    const QString onWord = LoadStringCurrent(kOnWordId);
    const QString stamp = FormatLogTimestamp();
    m_logFile.writeEntry(LogFile::composeEntry(text, startText, erasingText, onWord, stamp,
                                               m_nLanguage == kJapanese));
}

QString CVantrellFileEraserApp::FormatLogTimestamp()
{
    return LogFile::formatTimestamp(LogFile::now(), m_nLanguage == kJapanese);
}
