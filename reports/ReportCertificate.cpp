/*
 * Makes, keeps and opens the PKCS#12 file whose key signs the reports. When the user's settings
 * name a path, that file is only loaded; otherwise the installation's own file is made first if
 * nothing stands in its place, then loaded by the same route. The password passes through the
 * settings, so it has to be stored before the certificate is written and is read back from there
 * for loading. Failure comes back as false or as an identity without a key, with the reason in the
 * caller's error string, which may be null.
 */
#include "reports/ReportCertificate.h"

#include "app/RegistryKeys.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Reports the oldest entry of OpenSSL's error queue, the one nearest the cause, and clears the
// rest so that a later failure cannot pick up a stale reason. Call it straight after the failed
// call; with an empty queue the text is what alone.
QString opensslError(const char* what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return QString::fromLatin1(what);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(text));
}

// Returns false whatever happens, so a bool function can end with it in one statement; functions
// that return an identity call it for the message alone.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Wipes this UTF-8 copy of a password on every way out of the scope, early returns included.
struct PemPasswordGuard
{
    QByteArray bytes;
    ~PemPasswordGuard() { OPENSSL_cleanse(bytes.data(), size_t(bytes.size())); }
};

// cert is passed as both issuer and subject because it signs itself. The value "hash" is computed
// from the subject's public key, so that key must be set in cert before this is called.
// X509_add_ext stores a copy, so ext is freed here whether or not it was added.
bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

QString NewCertificatePassword()
{
    QByteArray raw(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(raw.size())) != 1)
        return QString();
    // 32 bytes encode to 44 base64 characters, the last of them padding; without it the password
    // has 43.
    const QString text = QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    OPENSSL_cleanse(raw.data(), size_t(raw.size()));
    return text;
}

// Everything up to the encoded bytes happens in memory and the disk comes last, so a failure in
// OpenSSL leaves no file to clean up.
bool CreateReportCertificate(const QString& path, const QString& password,
                             const QString& commonName, QString* error)
{
    // NewCertificatePassword signals a failed generator with an empty string; it is stopped here
    // before a key is made.
    if (password.isEmpty())
        return fail(error, QStringLiteral("no password for the new certificate"));

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(3072), EVP_PKEY_free);
    if (!key)
        return fail(error, opensslError("cannot make the signing key"));
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!cert)
        return fail(error, opensslError("cannot make the certificate"));

    // A random serial: two installations' certificates never share issuer and serial.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return fail(error, opensslError("cannot make the certificate serial"));
    // An ASN.1 INTEGER is signed and a serial must be positive. Clearing the top bit turns a first
    // byte of 0xFF into 0x7F and keeps the encoded number within 16 bytes.
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serialNumber(BN_bin2bn(serial, sizeof serial, nullptr),
                                                             BN_free);
    const QByteArray cn = commonName.toUtf8();
    // Points into cert, which keeps ownership, so it is not freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The chain stops at the first failure and its order matters: the public key goes in before
    // the key identifier is hashed from it, the subject is complete before it is copied as issuer,
    // and the signature comes last because it covers all the rest. Version 2 is how X.509 encodes
    // v3, which extensions need.
    const bool built =
        serialNumber && X509_set_version(cert.get(), 2) == 1
        && BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(cert.get()))
        && X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0)
        && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600)
        && X509_set_pubkey(cert.get(), key.get()) == 1
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(cn.constData()),
                                      int(cn.size()), -1, 0) == 1
        && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>("Morvane"), -1, -1,
                                      0) == 1
        && X509_set_issuer_name(cert.get(), name) == 1
        && addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE")
        && addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation")
        && addExtension(cert.get(), NID_subject_key_identifier, "hash")
        && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!built)
        return fail(error, opensslError("cannot make the certificate"));

    PemPasswordGuard pass{password.toUtf8()};
    // OpenSSL 3's defaults: AES-256-CBC with PBKDF2 for key and certificate, SHA-256 MAC.
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
        PKCS12_create(pass.bytes.constData(), cn.constData(), key.get(), cert.get(), nullptr, 0,
                      0, 0, 0, 0),
        PKCS12_free);
    if (!p12)
        return fail(error, opensslError("cannot make the PKCS#12 file"));
    // Left null so that i2d_PKCS12 allocates the buffer itself; the QByteArray below copies it,
    // and the buffer is then freed.
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12.get(), &der);
    if (length <= 0)
        return fail(error, opensslError("cannot encode the PKCS#12 file"));
    const QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);

    // The result is not checked: if the folder could not be made, the open below fails and gives
    // the reason.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Exclusive and private from its first byte: an existing file (perhaps the user's own) is
    // never replaced, and no other user ever sees the key even in part.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read before close and remove, which can reset it. The partial file has to go, or the
        // next call would find it and take it for the finished certificate.
        const QString why = file.errorString();
        file.close();
        file.remove();
        return fail(error, QStringLiteral("%1: %2").arg(path, why));
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    return true;
}

ReportSigningIdentity LoadReportSigningIdentity(const QString& path, const QString& password,
                                                QString* error)
{
    ReportSigningIdentity identity;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return identity;
    }
    // A PKCS#12 file is a few kilobytes; anything huge is not one.
    const QByteArray bytes = file.read(1 << 20);
    // d2i_PKCS12 moves the pointer it is given past the bytes it has read, so it gets this
    // separate one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, bytes.size()),
                                                        PKCS12_free);
    if (!p12) {
        fail(error, opensslError(qPrintable(path + QStringLiteral(" is not a PKCS#12 file"))));
        return identity;
    }
    PemPasswordGuard pass{password.toUtf8()};
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (PKCS12_parse(p12.get(), pass.bytes.constData(), &key, &cert, &ca) != 1) {
        fail(error, opensslError(qPrintable(path + QStringLiteral(" cannot be opened with its password"))));
        return identity;
    }
    // Ownership passes to the shared pointers. Either pointer can be null when the file opened but
    // lacks that part, which isValid catches below; OpenSSL's free functions accept null.
    identity.key.reset(key, EVP_PKEY_free);
    identity.certificate.reset(cert, X509_free);
    if (ca) {
        // Each certificate gets its own owner here, so afterwards only the stack is freed; freeing
        // its elements as well would release them twice.
        for (int i = 0; i < sk_X509_num(ca); ++i)
            identity.chain.emplace_back(sk_X509_value(ca, i), X509_free);
        sk_X509_free(ca);
    }
    if (!identity.isValid()) {
        fail(error, QStringLiteral("%1 holds no key with its certificate").arg(path));
        return ReportSigningIdentity();
    }
    // Key and certificate can both be present without belonging together, and a signature made
    // with such a pair would not verify against the certificate.
    if (X509_check_private_key(identity.certificate.get(), identity.key.get()) != 1) {
        fail(error, opensslError(qPrintable(path + QStringLiteral(": the key does not belong to the certificate"))));
        return ReportSigningIdentity();
    }
    return identity;
}

namespace {

namespace reg = platform::registry;

// One password value serves whichever file is in use, the user's or the installation's.
const QString kPathValue = QStringLiteral("Report Certificate Path");
const QString kPasswordValue = QStringLiteral("Report Certificate Password");

// A missing value, or one that is not a string type, reads as an empty path, which the caller
// takes as the sign to use the installation's own file.
QString readPath()
{
    const std::optional<reg::Value> v =
        reg::queryValue(reg::Root::CurrentUser, kErasureKey, kPathValue);
    if (!v || (v->type != reg::Type::Sz && v->type != reg::Type::ExpandSz))
        return QString();
    return v->toString();
}

// The password as the user's settings keep it: protected (REG_BINARY), or put there in the
// clear by whoever installed their own certificate, which is then stored protected at once.
QString readPassword(const ProtectedPasswordStore& storeProtected)
{
    const std::optional<reg::Value> v =
        reg::queryValue(reg::Root::CurrentUser, kErasureKey, kPasswordValue);
    if (!v)
        return QString();
    if (v->type == reg::Type::Binary) {
        std::optional<QByteArray> clear = platform::unprotectData(v->data);
        if (!clear)
            return QString();
        // The protected bytes are the password's UTF-16 units, two bytes each: 86 bytes give the
        // 43 characters of a generated password. QString copies them, so the buffer can be wiped
        // next.
        const QString password(reinterpret_cast<const QChar*>(clear->constData()),
                               clear->size() / 2);
        OPENSSL_cleanse(clear->data(), size_t(clear->size()));
        return password;
    }
    const QString password = v->toString();
    if (!password.isEmpty())
        storeProtected(kPasswordValue, password);
    return password;
}

} // namespace

ReportSigningIdentity ReportSigningIdentityFor(const QString& appFolder,
                                               const ProtectedPasswordStore& storeProtected,
                                               QString* error)
{
    QString path = readPath();
    if (!path.isEmpty())
        return LoadReportSigningIdentity(path, readPassword(storeProtected), error);

    // The name is appended directly, so appFolder must already end with a separator.
    path = appFolder + QLatin1String(kReportCertificateFileName);
    // exists follows links, so a link whose target is missing counts as absent. Without the second
    // test such a link would lead to a new password being stored and then to a failed exclusive
    // open; with it, the load below reports that the file cannot be opened.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        const QString password = NewCertificatePassword();
        if (password.isEmpty()) {
            fail(error, opensslError("no random password for the report certificate"));
            return ReportSigningIdentity();
        }
        // Kept first: a certificate whose password could not be kept would be lost.
        if (!storeProtected(kPasswordValue, password)) {
            fail(error, QStringLiteral("the password of the report certificate cannot be stored protected"));
            return ReportSigningIdentity();
        }
        const QString commonName = QStringLiteral("Vantrell File Eraser report signing (%1)")
                                       .arg(QSysInfo::machineHostName());
        if (!CreateReportCertificate(path, password, commonName, error))
            return ReportSigningIdentity();
    }
    // The password is read back from the settings even right after creation, so a new file takes
    // the same route as on later calls.
    return LoadReportSigningIdentity(path, readPassword(storeProtected), error);
}
