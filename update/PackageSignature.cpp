/*
 * Checks a detached Ed25519 signature over a whole package file and supplies the compiled-in key
 * for it. The check runs from cheap to costly: key and signature lengths, then opening and mapping
 * the file, then the OpenSSL setup and the verification itself. The first step that fails ends it
 * with false and a reason text; true is returned at one place only, after OpenSSL has confirmed
 * the signature.
 */
#include "update/PackageSignature.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>

namespace update {

namespace {

// The release signing key of the update server. Only its public half is in the program; the
// private half never leaves the maker's signing machine.
constexpr unsigned char kUpdatePublicKey[kPublicKeyBytes] = {
    0x4a, 0x65, 0xdc, 0xab, 0xba, 0xab, 0x53, 0x49, 0x43, 0x2a, 0xeb, 0xc5,
    0xa1, 0x89, 0xd6, 0xef, 0x98, 0x28, 0x92, 0x6d, 0xed, 0xe5, 0x2f, 0x80,
    0x8b, 0x12, 0xc2, 0x1e, 0xd5, 0x8e, 0xb3, 0x47,
};

struct PkeyDeleter
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxDeleter
{
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Returns false in every case, so a caller can store the reason and leave in one statement; a null
// reason just drops the text.
bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

QByteArray builtInPublicKey()
{
    // The length is passed explicitly because the key is raw bytes without a terminating zero.
    return QByteArray(reinterpret_cast<const char*>(kUpdatePublicKey), kPublicKeyBytes);
}

bool verifyPackageSignature(const QString& filePath, const QByteArray& signature,
                            const QByteArray& publicKey, QString* reason)
{
    if (publicKey.size() != kPublicKeyBytes)
        return fail(reason, QStringLiteral("The update signing key is not a valid Ed25519 key."));
    if (signature.size() != kSignatureBytes)
        return fail(reason, QStringLiteral("The signature of %1 is not an Ed25519 signature (%2 bytes).")
                                .arg(filePath)
                                .arg(signature.size()));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(reason, QStringLiteral("%1 could not be read: %2").arg(filePath, file.errorString()));
    // Ed25519 signs the message as a whole (no streaming form in OpenSSL 3.0): the package is
    // mapped rather than copied into memory.
    const qint64 size = file.size();
    const uchar* data = nullptr;
    // An empty file cannot be mapped, so data points at this byte while size stays 0, and the
    // signature is checked over an empty message.
    static const uchar kEmpty[1] = {0};
    if (size > 0) {
        data = file.map(0, size);
        if (!data)
            return fail(reason, QStringLiteral("%1 could not be read: %2").arg(filePath, file.errorString()));
    } else {
        data = kEmpty;
    }
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        size_t(publicKey.size())));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return fail(reason, QStringLiteral("The signature check could not be set up (OpenSSL)."));
    // The mapping lives only as long as file stays open, so file must outlive this call.
    const int verdict = EVP_DigestVerify(ctx.get(),
                                         reinterpret_cast<const unsigned char*>(signature.constData()),
                                         size_t(signature.size()), data, size_t(size));
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, so a plain non-zero test would accept an error.
    if (verdict != 1)
        return fail(reason, QStringLiteral("The signature of %1 does not match the maker's update key.")
                                .arg(filePath));
    return true;
}

} // namespace update
