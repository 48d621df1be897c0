#pragma once
// Protection of stored secrets for the current user (where Windows has CryptProtectData).
//
// AES-256-GCM with a random 32-byte key of this user, kept in $XDG_CONFIG_HOME/Morvane/dpapi.key
// (mode 0600, made on first use). A protected blob is
//   "VP" 0x01 | 12-byte random nonce | ciphertext | 16-byte tag
// with the three header bytes authenticated too. The key and the clear data are never logged.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The protected form of clear; empty when the key cannot be read or made (nothing is stored
// in the clear as a fallback).
QByteArray protectData(const QByteArray& clear);

// The clear data of a blob made by protectData for this user; nullopt when the blob is not one,
// was changed, or the key is missing or another.
std::optional<QByteArray> unprotectData(const QByteArray& blob);

// Where the key lives (for tests and diagnostics; the file's content is never shown).
QString dataProtectionKeyFile();

} // namespace platform
