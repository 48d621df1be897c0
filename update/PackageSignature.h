#pragma once
// The signature check of a downloaded update package: an Ed25519 signature over the whole file,
// kept next to it as "<file>.sig" (the 64 signature bytes), checked against the maker's public
// key that is built into the program. A package is opened or handed to an installer only after
// this check passed.

#include <QByteArray>
#include <QString>

namespace update {

// Length of an Ed25519 public key and of a signature, in bytes.
inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;

// The maker's update-signing public key (raw Ed25519, 32 bytes), fixed at build time.
QByteArray builtInPublicKey();

// True when signature is a valid Ed25519 signature of the file's bytes under publicKey (raw,
// 32 bytes). Otherwise false, with the reason in *reason (may be null).
bool verifyPackageSignature(const QString& filePath, const QByteArray& signature,
                            const QByteArray& publicKey, QString* reason);

} // namespace update
