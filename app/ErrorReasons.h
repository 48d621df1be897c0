#pragma once
// Reasons for a failed erasure step, in the seven UI languages, and the log text that names the
// item, the failed status and the reason (written by ProgramLog::writeErasureError).
//
// Failures are identified by Windows error codes, the codes the records and logs have always
// carried; a failed system call on Linux gives an errno, and win32FromErrno() is the one place
// where the two meet.

#include <QString>
#include <cstdint>
#include <optional>

class ErrorReasons
{
public:
    // Windows error codes that are used by name.
    enum : uint32_t {
        kInvalidFunction = 1,
        kFileNotFound = 2,
        kPathNotFound = 3,
        kTooManyOpenFiles = 4,
        kAccessDenied = 5,
        kInvalidHandle = 6,
        kNotSameDevice = 17,
        kWriteProtect = 19,
        kBadUnit = 20,
        kNotReady = 21,
        kCrc = 23,
        kGenFailure = 31,
        kSharingViolation = 32,
        kInvalidParameter = 87,
        kDiskFull = 112,
        kInvalidName = 123,
        kDirNotEmpty = 145,
        kAlreadyExists = 183,
        kFileTooLarge = 223,
        kNotSupported = 50,
        // An errno without a Windows counterpart: this bit (the "customer code" bit of Windows
        // error codes) with the errno in the low bits. Such codes have no reason text.
        kErrnoFlag = 0x20000000u,
    };

    // The reason text of code in language (m_nLanguage: 1 German, 2 French, 3 Japanese,
    // 4 Spanish, 5 Italian, 6 Dutch, anything else English); nothing for a code without one.
    static std::optional<QString> reason(uint32_t code, int language);

    // label + ": " + path + " | " + failedStatus + " | " + reason.
    static QString composeLogText(const QString& label, const QString& path,
                                  const QString& failedStatus, const QString& reason);

    // The Windows error code of an errno (0 for 0), and the errno of a Windows code (the first
    // errno that maps to it; 0 for 0 and for codes with none).
    static uint32_t win32FromErrno(int err);
    static int errnoFromWin32(uint32_t code);
};
