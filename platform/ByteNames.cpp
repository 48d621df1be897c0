/*
 * Converts names between the kernel's bytes, the program's QString text and an escaped form that
 * can be shown or stored. fromBytes walks the bytes, tries utf8Sequence at each non-ASCII one and
 * carries a refused byte as a single code unit; toBytes turns each such unit back into its byte.
 * Both directions depend on kByteBase, so a change there must suit them all. fromStoredText
 * resolves escapes into bytes first and decodes the whole with fromBytes. No state is kept between
 * calls.
 */
#include "platform/ByteNames.h"

namespace platform::names {

namespace {

constexpr char16_t kByteBase = 0xDC00;   // U+DC80..U+DCFF carry the bytes 0x80..0xFF

bool isCarriedByte(char16_t u)
{
    return u >= kByteBase + 0x80 && u <= kByteBase + 0xFF;
}

// The length of the valid UTF-8 sequence at p (n bytes left) and its code point; 0 when the
// byte there does not start one (overlong forms, surrogates and values above U+10FFFF are not
// valid UTF-8).
int utf8Sequence(const uchar* p, qsizetype n, char32_t* cp)
{
    const uchar c = p[0];
    int len = 0;
    char32_t v = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2; v = c & 0x1F; min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3; v = c & 0x0F; min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4; v = c & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is refused before any byte past it is read.
    if (n < len)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (p[k] & 0x3F);
    }
    // The bytes C0 AF give 0x2F, below min 0x80; accepted, they would come back as the single byte
    // 2F. ED B2 80 gives 0xDC80, which would collide with the unit that carries the byte 0x80.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

// Expects no surrogate in cp: toBytes joins or replaces them first. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int hexValue(char16_t u)
{
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString fromBytes(QByteArrayView bytes)
{
    const uchar* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            out += QChar(char16_t(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int len = utf8Sequence(p + i, n - i, &cp);
        if (len == 0) {
            // Only this one byte is consumed, so a valid sequence starting at the next byte is
            // still found. The byte 0xE9 becomes U+DCE9.
            out += QChar(char16_t(kByteBase + c));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QByteArray toBytes(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out += char(u);
        } else if (isCarriedByte(u)) {
            // Tested before the surrogate branches, since a carried byte is itself a low surrogate
            // and would otherwise end as U+FFFD. The low half of a real pair does not arrive here,
            // because the pair branch steps over it.
            out += char(u - kByteBase);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // No name the kernel gives becomes such a text: it names no file.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

bool holdsRawBytes(QStringView text)
{
    for (const QChar c : text)
        if (isCarriedByte(c.unicode()))
            return true;
    return false;
}

QString toStoredText(QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (isCarriedByte(u)) {
            // U+DCE9 gives b = 0xE9, written as the digits e and 9.
            const int b = u - kByteBase;
            out += QLatin1String("\\x");
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0xF]);
        } else {
            out += c;
        }
    }
    return out;
}

QString toRecordText(const QString& text)
{
    return holdsRawBytes(text) ? toStoredText(text) : text;
}

QString fromStoredText(QStringView stored, bool* ok)
{
    // Through the bytes: "\xc3\xa9" is the name "é", as the kernel would give it back.
    QByteArray bytes;
    bytes.reserve(stored.size());
    const qsizetype n = stored.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = stored[i].unicode();
        if (u != u'\\') {
            if (QChar::isHighSurrogate(u) && i + 1 < n && stored[i + 1].isLowSurrogate()) {
                // Both halves go to toBytes together; alone, a high half would turn into U+FFFD.
                bytes += toBytes(stored.mid(i, 2));
                ++i;
            } else {
                bytes += toBytes(stored.mid(i, 1));
            }
            continue;
        }
        if (i + 1 < n && stored[i + 1] == u'\\') {
            bytes += '\\';
            ++i;
            continue;
        }
        // The bound guarantees that both digits exist. For "\xe9", a = 14 and b = 9 give the byte
        // 0xE9; i += 3 and the loop's own step pass all four characters.
        if (i + 3 < n && stored[i + 1] == u'x') {
            const int a = hexValue(stored[i + 2].unicode());
            const int b = hexValue(stored[i + 3].unicode());
            if (a >= 0 && b >= 0) {
                bytes += char((a << 4) | b);
                i += 3;
                continue;
            }
        }
        // One bad escape rejects the whole text, dropping the bytes gathered so far. Without ok, a
        // caller cannot tell this from an empty name.
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    return fromBytes(bytes);
}

} // namespace platform::names
