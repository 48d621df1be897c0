#pragma once
// The certificate that signs PDF reports: by default the installation's own, a self-signed
// certificate and its key made at first need in a PKCS#12 file in the program's data folder
// (mode 0600), opened with a random password that is kept only protected for the user. The
// user's settings "Report Certificate Path" and "Report Certificate Password" (values of the
// erasure key; the password protected like every other, one put there in the clear is protected
// at first use) name another file, so a user's own certificate can take its place.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;


struct ReportSigningIdentity
{
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    std::vector<std::shared_ptr<X509>> chain;   // further certificates of the file, if any

    bool isValid() const { return key && certificate; }
};

// File name of the installation's own certificate in the program's data folder.
inline constexpr const char* kReportCertificateFileName = "morvane.pfx";

// Makes a self-signed signing certificate (RSA 3072, SHA-256, ten years) for commonName and
// writes it with its key as PKCS#12 under password to path. The file is created exclusively
// with mode 0600: an existing file is never replaced. False with error on any failure, and
// then no file is left behind.
bool CreateReportCertificate(const QString& path, const QString& password,
                             const QString& commonName, QString* error);

// The key and certificate of a PKCS#12 file; invalid with error when the file cannot be read,
// the password does not open it, or it holds no key with its certificate.
ReportSigningIdentity LoadReportSigningIdentity(const QString& path, const QString& password,
                                                QString* error);

// A random password for a new certificate file: 32 bytes from the system's generator, as
// URL-safe base64. Empty when the generator fails.
QString NewCertificatePassword();

// The identity that signs the application's reports, read from the settings at need. With the
// path setting empty the
// installation's own file in the data folder is used and made first when it does not exist yet
// (its new password is stored protected before the file is written: a file whose password could
// not be kept is never made). Invalid with error when none can be had. appFolder: the program's
// data folder; storeProtected keeps a password value protected for the user (false when it
// could not).
using ProtectedPasswordStore = std::function<bool(const QString& valueName, const QString& password)>;
ReportSigningIdentity ReportSigningIdentityFor(const QString& appFolder,
                                               const ProtectedPasswordStore& storeProtected,
                                               QString* error);
