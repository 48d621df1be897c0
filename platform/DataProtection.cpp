#include "platform/DataProtection.h"

#include "platform/KnownFolders.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace platform {

namespace {

constexpr char kMagic[3] = {'V', 'P', 1};
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;

// Key bytes that are wiped when they go out of scope.
struct Key
{
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};


bool writeAll(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Reads the key; the file must be a regular file of this user with exactly 32 bytes.
bool readKey(const QByteArray& path, Key& key)
{
    UniqueFd f(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (f.get() < 0)
        return false;
    struct stat st;
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || st.st_size != kKeySize)
        return false;
    if ((st.st_mode & 077) != 0)
        ::fchmod(f.get(), 0600); // someone widened the rights: take them back
    size_t got = 0;
    while (got < key.bytes.size()) {
        const ssize_t r = ::read(f.get(), key.bytes.data() + got, key.bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// Makes a new key file. It is written completely under a temporary name and then linked to
// its name, which fails when another process got there first: then that process' key is used.
bool createKey(const QString& path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    const QByteArray tmp =
        QFile::encodeName(dir + QStringLiteral("/.dpapi-") + QUuid::createUuid().toString(QUuid::Id128));
    Key key;
    if (RAND_bytes(key.bytes.data(), kKeySize) != 1)
        return false;
    {
        // O_EXCL and mode 0600: the umask can only take rights away.
        UniqueFd f(::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (f.get() < 0)
            return false;
        if (::fchmod(f.get(), 0600) != 0 || !writeAll(f.get(), key.bytes.data(), kKeySize) || ::fsync(f.get()) != 0) {
            ::unlink(tmp.constData());
            return false;
        }
    }
    const int linked = ::link(tmp.constData(), QFile::encodeName(path).constData());
    const int linkErrno = errno;
    ::unlink(tmp.constData());
    return linked == 0 || linkErrno == EEXIST;
}

bool loadKey(bool create, Key& key)
{
    const QString path = dataProtectionKeyFile();
    const QByteArray native = QFile::encodeName(path);
    if (readKey(native, key))
        return true;
    struct stat st;
    // A key file that exists but cannot be read is never replaced: that would lose every secret.
    if (!create || ::lstat(native.constData(), &st) == 0 || errno != ENOENT)
        return false;
    return createKey(path) && readKey(native, key);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

QString dataProtectionKeyFile()
{
    return knownfolders::configHome() + QStringLiteral("/Morvane/dpapi.key");
}

QByteArray protectData(const QByteArray& clear)
{
    Key key;
    if (!loadKey(true, key)) {
        qWarning("data protection: the key file %s cannot be used", qPrintable(dataProtectionKeyFile()));
        return {};
    }
    QByteArray out(sizeof kMagic + kNonceSize + clear.size() + kTagSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    memcpy(p, kMagic, sizeof kMagic);
    unsigned char* nonce = p + sizeof kMagic;
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + clear.size();
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return {};

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, p, sizeof kMagic) != 1)
        return {};
    if (!clear.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(clear.constData()),
                             int(clear.size())) != 1)
        return {};
    if (EVP_EncryptFinal_ex(ctx.get(), body + clear.size(), &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
        return {};
    return out;
}

std::optional<QByteArray> unprotectData(const QByteArray& blob)
{
    const qsizetype overhead = qsizetype(sizeof kMagic) + kNonceSize + kTagSize;
    if (blob.size() < overhead || memcmp(blob.constData(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    Key key;
    if (!loadKey(false, key))
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(blob.constData());
    const unsigned char* nonce = p + sizeof kMagic;
    const unsigned char* body = nonce + kNonceSize;
    const qsizetype bodySize = blob.size() - overhead;
    const unsigned char* tag = body + bodySize;

    QByteArray clear(bodySize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(clear.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
              && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1
              && EVP_DecryptUpdate(ctx.get(), nullptr, &len, p, sizeof kMagic) == 1
              && (bodySize == 0 || EVP_DecryptUpdate(ctx.get(), out, &len, body, int(bodySize)) == 1)
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                     const_cast<unsigned char*>(tag)) == 1
              && EVP_DecryptFinal_ex(ctx.get(), out + bodySize, &len) == 1; // checks the tag
    if (!ok) {
        OPENSSL_cleanse(clear.data(), size_t(clear.size()));
        return std::nullopt;
    }
    return clear;
}

} // namespace platform
