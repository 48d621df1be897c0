#pragma once
// The digital signature of an erasure run: the MD5 digest of the run's status text as 32
// lower-case hexadecimal characters, together with the status text itself in base64. Reports and
// the cloud read both from the run's user-data record, so the format never changes: MD5 over the
// text's bytes (UTF-8, the locale's encoding here), "%02x" per digest byte, RFC 4648 base64 with
// "=" padding and no line breaks.

#include <QByteArray>
#include <QString>

class DigitalSignature
{
public:
    struct Signature
    {
        QString strHex;      // CurrentDigitalSignature
        QString strBase64;   // CurrentDigitalSignatureBase64
    };

    // Both texts of a status text.
    static Signature Compute(const QString& statusText);
    // 32 lower-case hexadecimal characters of the MD5 of the text's bytes.
    static QString Md5HexOfText(const QString& text);
    // Two hexadecimal characters per byte, in digest order.
    static QString Md5HexDigest(const unsigned char digest[16]);
    static QString Base64Encode(const unsigned char* bytes, size_t length);

    // The bytes a text is signed in.
    static QByteArray SignedBytes(const QString& text);
};
