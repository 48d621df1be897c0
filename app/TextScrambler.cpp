/*
 * Turns each character's low byte into two printable characters, with the member function
 * supplying the application's key.
 */
#include "app/TextScrambler.h"

#include "app/VantrellFileEraserApp.h"

QString ScrambleText(const QString& text, uint8_t key)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // With key 0x5c, 'A' (0x41) gives 0x1d, "1d"; 0xE9 gives -75, so q=-4, r=-11 and ",%".
        const int s = static_cast<int8_t>(static_cast<uint8_t>(c.unicode() & 0xff) ^ key);
        const int q = s / 16; // C++ division truncates toward zero, as the stored form expects
        const int r = s - 16 * q;
        out.append(QChar(char16_t(48 + q)));
        out.append(QChar(char16_t(r <= 9 ? 48 + r : 87 + r)));
    }
    return out;
}

QString CVantrellFileEraserApp::ScrambleText(const QString& text) const
{
    return ::ScrambleText(text, m_byScrambleKey);
}
