#include "platform/Registry.h"

#include "platform/KnownFolders.h"
#include "platform/PrivateFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <unordered_map>
#include <mutex>
#include <vector>

namespace platform::registry {

// ---- Value --------------------------------------------------------------------------------------

static QByteArray utf16le(const QString& text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), out.data() + 2 * i);
    return out;
}

static QString fromUtf16le(const QByteArray& data)
{
    QString out(data.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(data.constData(), out.size(), out.data());
    return out;
}

QString Value::toString() const
{
    const QString all = fromUtf16le(data);
    const qsizetype zero = all.indexOf(QChar(0));
    return zero < 0 ? all : all.left(zero);
}

QStringList Value::toStringList() const
{
    QStringList items;
    const QString all = fromUtf16le(data);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype zero = all.indexOf(QChar(0), start);
        if (zero < 0)
            zero = all.size();
        if (zero == start)
            break; // the empty item ends the list
        items.append(all.mid(start, zero - start));
        start = zero + 1;
    }
    return items;
}

uint32_t Value::toDword() const
{
    return data.size() == 4 ? qFromLittleEndian<quint32>(data.constData()) : 0;
}

uint64_t Value::toQword() const
{
    return data.size() == 8 ? qFromLittleEndian<quint64>(data.constData()) : 0;
}

Value Value::fromString(const QString& name, const QString& text, Type type, bool withTerminator)
{
    Value v;
    v.name = name;
    v.type = type;
    v.data = utf16le(text);
    if (withTerminator)
        v.data.append(2, '\0');
    return v;
}

Value Value::fromDword(const QString& name, uint32_t x)
{
    Value v;
    v.name = name;
    v.type = Type::Dword;
    v.data.resize(4);
    qToLittleEndian<quint32>(x, v.data.data());
    return v;
}

Value Value::fromQword(const QString& name, uint64_t x)
{
    Value v;
    v.name = name;
    v.type = Type::Qword;
    v.data.resize(8);
    qToLittleEndian<quint64>(x, v.data.data());
    return v;
}

Value Value::fromBinary(const QString& name, const QByteArray& bytes)
{
    Value v;
    v.name = name;
    v.type = Type::Binary;
    v.data = bytes;
    return v;
}

Value Value::fromMultiString(const QString& name, const QStringList& items)
{
    Value v;
    v.name = name;
    v.type = Type::MultiSz;
    for (const QString& item : items) {
        v.data.append(utf16le(item));
        v.data.append(2, '\0');
    }
    v.data.append(2, '\0');
    return v;
}

// ---- the tree -----------------------------------------------------------------------------------

namespace {

// Hash of a name as the registry compares names: case-insensitively.
size_t foldedHash(QStringView name)
{
    size_t h = 14695981039346656037ull; // FNV-1a over the case-folded UTF-16 units
    for (const QChar c : name) {
        h ^= QChar::toCaseFolded(c.unicode());
        h *= 1099511628211ull;
    }
    return h;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Key
{
    QString name;
    QList<Value> values;                       // creation order
    std::vector<std::unique_ptr<Key>> subkeys; // creation order
    // Positions by the hash of the case-folded name, so that a key of many values or subkeys is
    // filled and read in linear time.
    std::unordered_multimap<size_t, qsizetype> valuePos;
    std::unordered_multimap<size_t, Key*> childByName;

    Key* child(const QString& n) const
    {
        const auto [first, last] = childByName.equal_range(foldedHash(n));
        for (auto it = first; it != last; ++it)
            if (sameName(it->second->name, n))
                return it->second;
        return nullptr;
    }
    Key* childOrNew(const QString& n)
    {
        if (Key* k = child(n))
            return k;
        subkeys.push_back(std::make_unique<Key>());
        subkeys.back()->name = n;
        childByName.emplace(foldedHash(n), subkeys.back().get());
        return subkeys.back().get();
    }
    bool removeChild(const QString& n)
    {
        const auto [first, last] = childByName.equal_range(foldedHash(n));
        for (auto it = first; it != last; ++it) {
            if (!sameName(it->second->name, n))
                continue;
            const Key* k = it->second;
            childByName.erase(it);
            for (auto sub = subkeys.begin(); sub != subkeys.end(); ++sub)
                if (sub->get() == k) {
                    subkeys.erase(sub);
                    break;
                }
            return true;
        }
        return false;
    }
    qsizetype valueIndex(const QString& n) const
    {
        const auto [first, last] = valuePos.equal_range(foldedHash(n));
        for (auto it = first; it != last; ++it)
            if (sameName(values[it->second].name, n))
                return it->second;
        return -1;
    }
    void setValue(const Value& v)
    {
        const qsizetype i = valueIndex(v.name);
        if (i < 0) {
            valuePos.emplace(foldedHash(v.name), values.size());
            values.append(v);
        } else {
            // Like Windows, the name keeps the case it was created with.
            const QString keep = values[i].name;
            values[i] = v;
            values[i].name = keep;
        }
    }
    bool removeValue(const QString& n)
    {
        const qsizetype i = valueIndex(n);
        if (i < 0)
            return false;
        values.remove(i);
        for (auto it = valuePos.begin(); it != valuePos.end();) {
            if (it->second == i) {
                it = valuePos.erase(it);
                continue;
            }
            if (it->second > i)
                --it->second;
            ++it;
        }
        return true;
    }
};

// Identity of the hive file as last read or written, to notice other writers.
struct FileStamp
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;

    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const QString& path)
    {
        FileStamp s;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return s;
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return s;
    }
};

struct Hive
{
    bool loaded = false;
    QString path;
    FileStamp stamp;
    Key root;
};

std::mutex g_mutex;
Hive g_hives[2];

const char* const kHeader = "Windows Registry Editor Version 5.00";

QString rootName(Root root)
{
    return root == Root::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                     : QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString hivePath(Root root)
{
    return knownfolders::configHome() + (root == Root::CurrentUser ? QStringLiteral("/Morvane/user.reg")
                                                     : QStringLiteral("/Morvane/machine.reg"));
}

QStringList splitPath(const QString& keyPath)
{
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

Key* findKey(Key& root, const QString& keyPath)
{
    Key* k = &root;
    for (const QString& part : splitPath(keyPath)) {
        k = k->child(part);
        if (!k)
            return nullptr;
    }
    return k;
}

Key* makeKey(Key& root, const QStringList& parts)
{
    Key* k = &root;
    for (const QString& part : parts)
        k = k->childOrNew(part);
    return k;
}

// ---- writing ------------------------------------------------------------------------------------

QString quoted(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// A REG_SZ is written as "text" only when reading that back gives the same bytes: one
// terminating zero, no zero inside, no control characters that would break the line.
bool plainText(const Value& v, QString* text)
{
    if (v.data.size() < 2 || v.data.size() % 2 != 0)
        return false;
    const QString all = fromUtf16le(v.data);
    if (all.back() != QChar(0))
        return false;
    const QString body = all.left(all.size() - 1);
    for (QChar c : body)
        if (c.unicode() < 0x20)
            return false;
    *text = body;
    return true;
}

// regedit's hex lists: "xx," bytes, a line continued with '\' before it passes 80 columns.
void appendHex(QString& out, QString line, const QByteArray& data)
{
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        line += QLatin1Char(digits[b >> 4]);
        line += QLatin1Char(digits[b & 15]);
        if (i + 1 < data.size()) {
            line += QLatin1Char(',');
            if (line.size() > 76) {
                out += line + QStringLiteral("\\\r\n");
                line = QStringLiteral("  ");
            }
        }
    }
    out += line + QStringLiteral("\r\n");
}

void appendValue(QString& out, const Value& v)
{
    const QString name = v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
    QString text;
    switch (v.type) {
    case Type::Sz:
        if (plainText(v, &text)) {
            out += name + QLatin1Char('=') + quoted(text) + QStringLiteral("\r\n");
            return;
        }
        break;
    case Type::Dword:
        if (v.data.size() == 4) {
            out += name + QStringLiteral("=dword:")
                   + QStringLiteral("%1").arg(v.toDword(), 8, 16, QLatin1Char('0'))
                   + QStringLiteral("\r\n");
            return;
        }
        break;
    case Type::Binary:
        appendHex(out, name + QStringLiteral("=hex:"), v.data);
        return;
    default:
        break;
    }
    appendHex(out,
              name + QStringLiteral("=hex(%1):").arg(static_cast<uint32_t>(v.type), 0, 16),
              v.data);
}

void appendKey(QString& out, const Key& key, const QString& path, bool isRoot)
{
    // The root section is only needed for values of its own; its subkeys name it anyway.
    if (!isRoot || !key.values.isEmpty()) {
        out += QLatin1Char('[') + path + QStringLiteral("]\r\n");
        for (const Value& v : key.values)
            appendValue(out, v);
        out += QStringLiteral("\r\n");
    }
    for (const auto& sub : key.subkeys)
        appendKey(out, *sub, path + QLatin1Char('\\') + sub->name, false);
}

QByteArray serialize(Root root, const Key& top)
{
    QString text = QString::fromLatin1(kHeader) + QStringLiteral("\r\n\r\n");
    appendKey(text, top, rootName(root), true);
    QByteArray bytes("\xff\xfe", 2);
    bytes += utf16le(text);
    return bytes;
}

QString lastGoodPath(const QString& hivePath)
{
    return hivePath + QStringLiteral(".lastgood");
}

// Replaces path by bytes in one step (a temporary file renamed over it), mode 0600: hives hold
// settings of this user only.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    const QString dirPath = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dirPath)) {
        qWarning("registry: cannot create %s", qPrintable(dirPath));
        return false;
    }
    QString error;
    if (!writePrivateFile(path, bytes, &error)) {
        qWarning("registry: cannot write %s", qPrintable(error));
        return false;
    }
    return true;
}

bool writeFile(Root root, Hive& hive)
{
    const QByteArray bytes = serialize(root, hive.root);
    if (!writeBytes(hive.path, bytes))
        return false;
    hive.stamp = FileStamp::of(hive.path);
    // The copy follows the hive. A copy that could not be written is removed rather than left one
    // save behind: loading takes a hive that is the leading part of its copy for one cut short.
    const QString copy = lastGoodPath(hive.path);
    if (!writeBytes(copy, bytes))
        QFile::remove(copy);
    return true;
}

// Writes the hive; when that fails, the change is dropped from memory too (the next use reads the
// file again), so that what callers read is what is stored.
bool save(Root root, Hive& hive)
{
    if (writeFile(root, hive))
        return true;
    hive.loaded = false;
    return false;
}

// ---- reading ------------------------------------------------------------------------------------

class Parser
{
public:
    Parser(const QString& text, Root root, Key& top) : m_t(text), m_root(root), m_top(top) {}

    // Reads the whole text; false, with problem() saying where, when any part of it is not a
    // registry file: a hive is used whole or not at all.
    bool run()
    {
        if (m_t.startsWith(QChar(0xfeff)))
            m_pos = 1;
        const QStringView first = line().trimmed();
        if (first != QLatin1String(kHeader) && first != QLatin1String("REGEDIT4"))
            return fail(QStringLiteral("no registry file header"));
        // Every line ends with a line end; a last line without one was cut off.
        if (!m_t.endsWith(QLatin1Char('\n')))
            return fail(QStringLiteral("the last line is incomplete"));
        Key* current = nullptr;
        for (;;) {
            skipSpace(true);
            if (atEnd())
                break;
            const qsizetype lineStart = m_pos;
            const QChar c = m_t.at(m_pos);
            if (c == QLatin1Char('[')) {
                bool ok = false;
                current = section(line(), &ok);
                if (!ok)
                    return fail(QStringLiteral("unreadable key line"), lineStart);
            } else if (c == QLatin1Char('"') || c == QLatin1Char('@')) {
                if (!valueLine(current))
                    return fail(QStringLiteral("unreadable value line"), lineStart);
            } else if (c == QLatin1Char(';')) {
                line(); // a comment
            } else {
                return fail(QStringLiteral("unreadable line"), lineStart);
            }
        }
        return true;
    }

    const QString& problem() const { return m_problem; }

private:
    bool fail(const QString& what, qsizetype at = -1)
    {
        m_problem = what;
        if (at >= 0)
            m_problem += QStringLiteral(" at line %1").arg(m_t.left(at).count(QLatin1Char('\n')) + 1);
        return false;
    }

    bool atEnd() const { return m_pos >= m_t.size(); }
    QChar peek() const { return atEnd() ? QChar(0) : m_t.at(m_pos); }

    // The rest of the current line, without its line end; moves past the line end.
    QStringView line()
    {
        const qsizetype start = m_pos;
        qsizetype end = m_t.indexOf(QLatin1Char('\n'), m_pos);
        if (end < 0)
            end = m_t.size();
        m_pos = end < m_t.size() ? end + 1 : end;
        if (end > start && m_t.at(end - 1) == QLatin1Char('\r'))
            --end;
        return QStringView(m_t).mid(start, end - start);
    }

    void skipSpace(bool newlines)
    {
        while (!atEnd()) {
            const QChar c = m_t.at(m_pos);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')
                || (newlines && (c == QLatin1Char('\r') || c == QLatin1Char('\n'))))
                ++m_pos;
            else
                break;
        }
    }

    // The key a section header names (null for a removal or a section of another hive); *ok is
    // false when the line is not a section header.
    Key* section(QStringView line, bool* ok)
    {
        const QString header = line.trimmed().toString();
        *ok = header.endsWith(QLatin1Char(']'));
        if (!*ok)
            return nullptr;
        QString path = header.mid(1, header.size() - 2);
        bool remove = false;
        if (path.startsWith(QLatin1Char('-'))) {
            remove = true;
            path.remove(0, 1);
        }
        QStringList parts = splitPath(path);
        if (parts.isEmpty() || parts.first().compare(rootName(m_root), Qt::CaseInsensitive) != 0)
            return nullptr; // a section of another hive
        parts.removeFirst();
        if (remove) {
            Key* parent = &m_top;
            for (qsizetype i = 0; parent && i + 1 < parts.size(); ++i)
                parent = parent->child(parts[i]);
            if (parent && !parts.isEmpty())
                parent->removeChild(parts.last());
            return nullptr;
        }
        return makeKey(m_top, parts);
    }

    bool quotedString(QString* out)
    {
        if (peek() != QLatin1Char('"'))
            return false;
        ++m_pos;
        out->clear();
        // Most names and texts hold no escape: take them in one piece.
        const qsizetype start = m_pos;
        while (!atEnd() && m_t.at(m_pos) != QLatin1Char('"') && m_t.at(m_pos) != QLatin1Char('\\'))
            ++m_pos;
        if (peek() == QLatin1Char('"')) {
            *out = m_t.mid(start, m_pos - start);
            ++m_pos;
            return true;
        }
        out->append(QStringView(m_t).mid(start, m_pos - start));
        while (!atEnd()) {
            QChar c = m_t.at(m_pos++);
            if (c == QLatin1Char('"'))
                return true;
            if (c == QLatin1Char('\\')) {
                if (atEnd())
                    return false;
                c = m_t.at(m_pos++);
            }
            out->append(c);
        }
        return false;
    }

    static int hexDigit(QChar c)
    {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

    bool hexList(QByteArray* out)
    {
        out->clear();
        for (;;) {
            skipSpace(false);
            if (peek() == QLatin1Char('\\')) {
                // Continuation: the list goes on at the next line.
                ++m_pos;
                skipSpace(false);
                if (peek() == QLatin1Char('\r'))
                    ++m_pos;
                if (peek() != QLatin1Char('\n'))
                    return false;
                ++m_pos;
                // A continued list goes on with a byte: a file cut after the line break of a
                // continuation must not pass for a shorter value.
                skipSpace(false);
                if (hexDigit(peek()) < 0)
                    return false;
                continue;
            }
            const int hi = hexDigit(peek());
            if (hi < 0)
                return out->isEmpty(); // an empty list, or a comma that nothing follows
            ++m_pos;
            int byte = hi;
            const int lo = hexDigit(peek());
            if (lo >= 0) {
                ++m_pos;
                byte = hi * 16 + lo;
            }
            out->append(static_cast<char>(byte));
            skipSpace(false);
            if (peek() != QLatin1Char(','))
                return true;
            ++m_pos;
        }
    }

    bool restOfLineEmpty()
    {
        const QStringView rest = line().trimmed();
        return rest.isEmpty() || rest.startsWith(QLatin1Char(';'));
    }

    bool valueLine(Key* key)
    {
        Value v;
        if (peek() == QLatin1Char('@')) {
            ++m_pos;
        } else if (!quotedString(&v.name)) {
            return false;
        }
        skipSpace(false);
        if (peek() != QLatin1Char('='))
            return false;
        ++m_pos;
        skipSpace(false);

        const QStringView rest = QStringView(m_t).mid(m_pos, 12);
        if (peek() == QLatin1Char('"')) {
            QString text;
            if (!quotedString(&text))
                return false;
            v = Value::fromString(v.name, text, Type::Sz, true);
        } else if (peek() == QLatin1Char('-')) {
            ++m_pos;
            if (!restOfLineEmpty())
                return false;
            if (key)
                key->removeValue(v.name);
            return true;
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            m_pos += 6;
            const qsizetype start = m_pos;
            while (hexDigit(peek()) >= 0)
                ++m_pos;
            bool ok = false;
            const uint32_t x = QStringView(m_t).mid(start, m_pos - start).toUInt(&ok, 16);
            if (!ok || m_pos - start > 8)
                return false;
            v = Value::fromDword(v.name, x);
        } else if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            m_pos += 3;
            uint32_t type = static_cast<uint32_t>(Type::Binary);
            if (peek() == QLatin1Char('(')) {
                const qsizetype close = m_t.indexOf(QLatin1Char(')'), m_pos);
                if (close < 0)
                    return false;
                bool ok = false;
                type = QStringView(m_t).mid(m_pos + 1, close - m_pos - 1).toUInt(&ok, 16);
                if (!ok)
                    return false;
                m_pos = close + 1;
            }
            if (peek() != QLatin1Char(':'))
                return false;
            ++m_pos;
            v.type = static_cast<Type>(type);
            if (!hexList(&v.data))
                return false;
        } else {
            return false;
        }
        if (!restOfLineEmpty())
            return false;
        if (key)
            key->setValue(v);
        return true;
    }

    const QString& m_t;
    Root m_root;
    Key& m_top;
    qsizetype m_pos = 0;
    QString m_problem;
};

QString decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xff\xfe"))
        return fromUtf16le(bytes.mid(2));
    return QString::fromUtf8(bytes); // REGEDIT4-style files and hand-written UTF-8
}

bool readBytes(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// Parses a whole hive file into top; false, with the reason in *problem, when it is not whole.
bool parseHive(Root root, const QByteArray& bytes, Key& top, QString* problem)
{
    if (bytes.startsWith("\xff\xfe") && bytes.size() % 2 != 0) {
        *problem = QStringLiteral("odd byte count in UTF-16 text");
        return false;
    }
    const QString text = decode(bytes);
    Parser parser(text, root, top);
    if (!parser.run()) {
        *problem = parser.problem();
        return false;
    }
    return true;
}

std::optional<Recovery> g_recovery[2];

// Reads the hive file into memory. A file that is not whole is moved aside and replaced by the
// last good copy (or by nothing when there is no good copy), and the recovery is recorded.
void load(Root root, Hive& hive)
{
    hive.root = Key();
    hive.stamp = FileStamp::of(hive.path);
    QByteArray bytes;
    if (!hive.stamp.exists || !readBytes(hive.path, &bytes))
        return;
    const QString copyPath = lastGoodPath(hive.path);
    QByteArray copy;
    const bool haveCopy = readBytes(copyPath, &copy);

    QString problem;
    bool whole = parseHive(root, bytes, hive.root, &problem);
    if (whole && haveCopy && bytes.size() < copy.size() && copy.startsWith(bytes)) {
        whole = false;
        problem = QStringLiteral("the file is the leading part of its last good copy");
    }
    if (whole) {
        // A hive changed by hand, or one written before copies were kept, gets its copy now.
        if (!haveCopy || copy != bytes)
            writeBytes(copyPath, bytes);
        return;
    }

    Recovery recovery;
    recovery.hiveFile = hive.path;
    recovery.problem = problem;
    // Keep the damaged file for the user; it is never saved over.
    const QString aside = hive.path + QStringLiteral(".unreadable");
    QFile::remove(aside);
    if (QFile::rename(hive.path, aside))
        recovery.keptAs = aside;
    hive.root = Key();
    Key restored;
    QString copyProblem;
    if (haveCopy && parseHive(root, copy, restored, &copyProblem)) {
        hive.root = std::move(restored);
        recovery.outcome = Recovery::RestoredFromCopy;
        writeBytes(hive.path, copy);
        qWarning("registry: %s cannot be used (%s); restored it from %s", qPrintable(hive.path),
                 qPrintable(problem), qPrintable(copyPath));
    } else {
        recovery.outcome = Recovery::Lost;
        qWarning("registry: %s cannot be used (%s) and has no good copy; its settings are lost",
                 qPrintable(hive.path), qPrintable(problem));
    }
    hive.stamp = FileStamp::of(hive.path);
    std::optional<Recovery>& pending = g_recovery[root == Root::CurrentUser ? 0 : 1];
    if (!pending)
        pending = recovery;
}

// Held while a process changes a hive: the read of the current file, the change and the write
// happen as one step for every process that uses the hive. Without the lock file (a folder that
// cannot be written) the write fails anyway.
class WriteLock
{
public:
    explicit WriteLock(const QString& hivePath)
    {
        QDir().mkpath(QFileInfo(hivePath).absolutePath());
        m_fd = ::open(QFile::encodeName(hivePath + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;
};

// The hive of root, loaded, with the caller holding g_mutex (and the hive's file lock when
// fileLocked). Re-read when the file location changed (another XDG_CONFIG_HOME) or another process
// replaced the file; the reading holds the file lock, as it may restore the hive from its copy.
Hive& hive(Root root, bool fileLocked = false)
{
    Hive& h = g_hives[root == Root::CurrentUser ? 0 : 1];
    const QString path = hivePath(root);
    if (!h.loaded || h.path != path || FileStamp::of(path) != h.stamp) {
        h.path = path;
        std::optional<WriteLock> lock;
        if (!fileLocked && QFileInfo::exists(path))
            lock.emplace(path);
        load(root, h);
        h.loaded = true;
    }
    return h;
}

// A key path the file format can carry: a section header is one line.
bool validKeyPath(const QString& keyPath)
{
    return !keyPath.contains(QLatin1Char('\n')) && !keyPath.contains(QLatin1Char('\r'));
}

// HKEY_USERS: a key path below the acting user's SID becomes the same path in HKEY_CURRENT_USER.
// False when the path names no hive of ours (the top of HKEY_USERS, when *top is set, or another
// user's SID).
bool mapUsers(Root& root, QString& keyPath, bool* top = nullptr)
{
    if (top)
        *top = false;
    if (root != Root::Users)
        return true;
    QStringList parts = splitPath(keyPath);
    if (parts.isEmpty()) {
        if (top)
            *top = true;
        return false;
    }
    if (parts.first().compare(actingUserSid(), Qt::CaseInsensitive) != 0)
        return false;
    parts.removeFirst();
    root = Root::CurrentUser;
    keyPath = parts.join(QLatin1Char('\\'));
    return true;
}

} // namespace

// ---- the interface ------------------------------------------------------------------------------

QString userSid(uint32_t uid)
{
    // A machine-local account SID whose last part (the relative id) is the uid.
    return QStringLiteral("S-1-5-21-1375428312-2209416718-3096472351-%1").arg(uid);
}

QString actingUserSid()
{
    return userSid(uint32_t(::getuid()));
}

bool keyExists(Root root, const QString& keyPath)
{
    QString path = keyPath;
    bool top = false;
    if (!mapUsers(root, path, &top))
        return top;
    std::lock_guard lock(g_mutex);
    return findKey(hive(root).root, path) != nullptr;
}

long createKey(Root root, const QString& givenPath)
{
    QString keyPath = givenPath;
    if (!mapUsers(root, keyPath))
        return AccessDenied;
    if (!validKeyPath(keyPath))
        return InvalidParameter;
    std::lock_guard lock(g_mutex);
    WriteLock fileLock(hivePath(root));
    Hive& h = hive(root, true);
    if (findKey(h.root, keyPath))
        return Success;
    makeKey(h.root, splitPath(keyPath));
    return save(root, h) ? Success : IoError;
}

long deleteKeyTree(Root root, const QString& givenPath)
{
    QString keyPath = givenPath;
    bool top = false;
    if (!mapUsers(root, keyPath, &top))
        return top ? AccessDenied : FileNotFound;
    std::lock_guard lock(g_mutex);
    WriteLock fileLock(hivePath(root));
    Hive& h = hive(root, true);
    QStringList parts = splitPath(keyPath);
    if (parts.isEmpty())
        return AccessDenied; // the root of a hive cannot be deleted
    const QString last = parts.takeLast();
    Key* parent = findKey(h.root, parts.join(QLatin1Char('\\')));
    if (!parent)
        return FileNotFound;
    if (!parent->removeChild(last))
        return FileNotFound;
    return save(root, h) ? Success : IoError;
}

std::optional<Value> queryValue(Root root, const QString& givenPath, const QString& valueName)
{
    QString keyPath = givenPath;
    if (!mapUsers(root, keyPath))
        return std::nullopt;
    std::lock_guard lock(g_mutex);
    const Key* k = findKey(hive(root).root, keyPath);
    if (!k)
        return std::nullopt;
    const qsizetype i = k->valueIndex(valueName);
    if (i < 0)
        return std::nullopt;
    return k->values[i];
}

long setValue(Root root, const QString& givenPath, const Value& value)
{
    QString keyPath = givenPath;
    if (!mapUsers(root, keyPath))
        return AccessDenied;
    if (!validKeyPath(keyPath))
        return InvalidParameter;
    std::lock_guard lock(g_mutex);
    WriteLock fileLock(hivePath(root));
    Hive& h = hive(root, true);
    makeKey(h.root, splitPath(keyPath))->setValue(value);
    return save(root, h) ? Success : IoError;
}

long deleteValue(Root root, const QString& givenPath, const QString& valueName)
{
    QString keyPath = givenPath;
    if (!mapUsers(root, keyPath))
        return FileNotFound;
    std::lock_guard lock(g_mutex);
    WriteLock fileLock(hivePath(root));
    Hive& h = hive(root, true);
    Key* k = findKey(h.root, keyPath);
    if (!k || !k->removeValue(valueName))
        return FileNotFound;
    return save(root, h) ? Success : IoError;
}

void Batch::setValue(const QString& keyPath, const Value& value)
{
    m_changes.append({Change::SetValue, keyPath, value});
}

void Batch::setValues(const QString& keyPath, const QList<Value>& values)
{
    for (const Value& v : values)
        setValue(keyPath, v);
}

void Batch::deleteValue(const QString& keyPath, const QString& valueName)
{
    Value name;
    name.name = valueName;
    m_changes.append({Change::DeleteValue, keyPath, name});
}

void Batch::deleteKey(const QString& keyPath)
{
    m_changes.append({Change::DeleteKey, keyPath, Value()});
}

long commit(Root root, const Batch& givenBatch)
{
    if (givenBatch.isEmpty())
        return Success;
    Batch mapped;
    if (root == Root::Users) {
        // Every change must fall in the acting user's hive.
        for (Batch::Change c : givenBatch.changes()) {
            Root changeRoot = root;
            if (!mapUsers(changeRoot, c.keyPath))
                return AccessDenied;
            switch (c.kind) {
            case Batch::Change::SetValue: mapped.setValue(c.keyPath, c.value); break;
            case Batch::Change::DeleteValue: mapped.deleteValue(c.keyPath, c.value.name); break;
            case Batch::Change::DeleteKey: mapped.deleteKey(c.keyPath); break;
            }
        }
        root = Root::CurrentUser;
    }
    const Batch& batch = root == Root::CurrentUser && !mapped.isEmpty() ? mapped : givenBatch;
    // Refused changes are found before anything is applied: a batch is stored whole or not at all.
    for (const Batch::Change& c : batch.changes()) {
        if (c.kind == Batch::Change::SetValue && !validKeyPath(c.keyPath))
            return InvalidParameter;
        if (c.kind == Batch::Change::DeleteKey && splitPath(c.keyPath).isEmpty())
            return AccessDenied;
    }
    std::lock_guard lock(g_mutex);
    WriteLock fileLock(hivePath(root));
    Hive& h = hive(root, true);
    for (const Batch::Change& c : batch.changes()) {
        switch (c.kind) {
        case Batch::Change::SetValue:
            makeKey(h.root, splitPath(c.keyPath))->setValue(c.value);
            break;
        case Batch::Change::DeleteValue:
            if (Key* k = findKey(h.root, c.keyPath))
                k->removeValue(c.value.name);
            break;
        case Batch::Change::DeleteKey: {
            QStringList parts = splitPath(c.keyPath);
            const QString last = parts.takeLast();
            if (Key* parent = findKey(h.root, parts.join(QLatin1Char('\\'))))
                parent->removeChild(last);
            break;
        }
        }
    }
    return save(root, h) ? Success : IoError;
}

long setValues(Root root, const QString& keyPath, const QList<Value>& values)
{
    Batch batch;
    batch.setValues(keyPath, values);
    return commit(root, batch);
}

QStringList subkeyNames(Root root, const QString& givenPath)
{
    QString keyPath = givenPath;
    bool top = false;
    if (!mapUsers(root, keyPath, &top))
        return top ? QStringList{actingUserSid()} : QStringList();
    std::lock_guard lock(g_mutex);
    QStringList names;
    if (const Key* k = findKey(hive(root).root, keyPath))
        for (const auto& sub : k->subkeys)
            names.append(sub->name);
    return names;
}

QList<Value> values(Root root, const QString& givenPath)
{
    QString keyPath = givenPath;
    if (!mapUsers(root, keyPath))
        return {};
    std::lock_guard lock(g_mutex);
    if (const Key* k = findKey(hive(root).root, keyPath))
        return k->values;
    return {};
}

QString hiveFile(Root root)
{
    if (root == Root::Users)
        root = Root::CurrentUser;
    return hivePath(root);
}

QString lastGoodFile(Root root)
{
    if (root == Root::Users)
        root = Root::CurrentUser;
    return lastGoodPath(hivePath(root));
}

std::optional<Recovery> takeRecovery(Root root)
{
    if (root == Root::Users)
        root = Root::CurrentUser;
    std::lock_guard lock(g_mutex);
    hive(root); // a hive that nobody has read yet is read now, so that its state is known
    std::optional<Recovery> taken;
    taken.swap(g_recovery[root == Root::CurrentUser ? 0 : 1]);
    return taken;
}

void resetForTests()
{
    std::lock_guard lock(g_mutex);
    for (Hive& h : g_hives)
        h = Hive();
    for (auto& r : g_recovery)
        r.reset();
}

} // namespace platform::registry
