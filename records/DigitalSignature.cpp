#include "records/DigitalSignature.h"

#include <openssl/evp.h>

QByteArray DigitalSignature::SignedBytes(const QString& text)
{
    // The locale's multibyte encoding; UTF-8 on every system this program supports, so no
    // character is lost on the way.
    return text.toLocal8Bit();
}

QString DigitalSignature::Md5HexDigest(const unsigned char digest[16])
{
    static const char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(32);
    for (int i = 0; i < 16; ++i) {
        out.append(QLatin1Char(kHex[digest[i] >> 4]));
        out.append(QLatin1Char(kHex[digest[i] & 0x0f]));
    }
    return out;
}

QString DigitalSignature::Md5HexOfText(const QString& text)
{
    const QByteArray bytes = SignedBytes(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // One pass over the whole byte string; MD5 is the format the reports and the cloud expect,
    // it is a checksum of the record here, not a protection of secrets.
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length,
                   EVP_md5(), nullptr) != 1
        || length != 16)
        return QString();
    return Md5HexDigest(digest);
}

QString DigitalSignature::Base64Encode(const unsigned char* bytes, size_t length)
{
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes),
                                                   static_cast<qsizetype>(length));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64Encoding));
}

DigitalSignature::Signature DigitalSignature::Compute(const QString& statusText)
{
    const QByteArray bytes = SignedBytes(statusText);
    Signature s;
    s.strBase64 = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.constData()),
                               static_cast<size_t>(bytes.size()));
    s.strHex = Md5HexOfText(statusText);
    return s;
}
