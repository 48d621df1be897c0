#pragma once
// Upload of a stored run to the cloud account: a run recorded under a local process ID is sent
// later from the report list, in two steps that are operations of the record store
// (ErasureDatabase::UploadInitialData on the GUI thread, ErasureDatabase::UploadLiveData on the
// report list's upload worker; both in records/CloudUpload.cpp). This class holds the rules the
// two steps share: how stored texts become the codes of the cloud documents.
//
// Stored status texts are in the language the run was recorded in, so they are recognised in
// all seven languages of the string table, not in English only.

#include <QString>
#include <atomic>
#include <cstdint>

struct AppSettings;
struct SystemFacts;

class CloudUpload
{
public:
    // Who an upload speaks for, taken from the settings on the user-interface thread before the
    // upload starts (an upload on a worker thread never reads the settings as they change).
    struct Session
    {
        QString strApiUrl;              // base URL of the upload API
        QString strUserId;
        QString strScrambledPassword;   // the password as it is sent (ScrambleText)
        bool bSignedIn = false;         // the program's cloud session is open
        int nLanguage = 0;              // language of the upload's messages
        // The requests give up soon after *stop becomes non-zero (null: never).
        const std::atomic<int>* stop = nullptr;
    };
    // The session of the program's cloud account (signedIn: its cloud session is open).
    static Session SessionOf(const AppSettings& settings, const SystemFacts& facts, bool signedIn);

    // Item status code of a stored status text: "0" completed (or "Successful"), "2" failed,
    // "1" anything else (aborted, unknown).
    static QString StatusCode(const QString& statusText);
    // Run status of a stored run: "1" when it was aborted, else "0".
    static QString RunStatusCode(const QString& statusText);
    // Caption of the upload messages in the language with index `language` (m_nLanguage).
    static QString Caption(int language);
    // Process type of the stored text: "0" to "3" give 0 to 3, anything else 0.
    static int ProcessTypeOf(const QString& text);
    // Erasure type of the stored run mode: "1" gives 1, "0" and "2" give 2, anything else 0.
    static int ErasureTypeOf(const QString& text);
    // Leading decimal number of a text, 0 when it does not begin with one.
    static int IntegerOf(const QString& text);
    static int64_t Integer64Of(const QString& text);

    // Whether the report list offers a stored run for upload: every run the cloud has not
    // confirmed (SendData "0"). That is a run kept under a local ID, and also a run that ran
    // under a cloud ID whose detail document the cloud refused: its rows keep that ID, and an
    // upload gives it a new one.
    static bool IsOfferedForUpload(const QString& sendData);

    // The new cloud process ID from the reply to UploadInitialData; empty when the reply carries
    // no safe ID (see CloudService::ProcessIdFromReply).
    static QString CloudIdFromReply(const QString& reply);
};
