#pragma once
// The values one erasure run records: one process record per run, one user-data record, and one
// record per erased file, free-space job and volume job. They are plain values: the worker fills
// them and hands them by value to the record store and to the cloud-document builders, which
// pick the fields they need (the text process ID for rows, the numeric one for documents).

#include "app/AppSettings.h"
#include "app/ProductVersion.h"
#include "app/EraseMode.h"
#include "app/SystemFacts.h"

#include <QString>
#include <cstdint>

// One run. Counts are 0 and the end time empty while the run is open.
struct ProcessRecord
{
    QString strProcessId;          // key of every row of the run ("Local12", or the cloud's ID)
    int nProcessId = 0;            // leading number of strProcessId; 0 in the run's first document
    int nTotalFiles = 0;
    int nSuccesfullyErased = 0;
    int nFailedToErase = 0;
    QString strProcessStartTime;
    QString strProcessEndTime;
    int nProcessType = 0;          // EraseMode of the page the run came from, as its number
    int nErasureType = 0;          // launch kind: 0 context menu, 1 standard, 2 scheduled
    QString strStatus;             // rows: run status text; documents: "0" done, "1" stopped
    int nSendData = 1;             // rows only: 1 at the start, the cloud session flag at the end
};

// The computer, software and persons of one run: four numbers and seventeen texts.
struct UserDataRecord
{
    QString strProcessId;
    int nProcessId = 0;
    int nWipingAlgorithm = 0;
    int nVerification = 0;
    int nProductId = 0;
    QString strEmailId;
    QString strUserId;
    QString strSoftwareVersion;
    QString strMacAddress;
    QString strDomainProfile;
    QString strOsName;
    QString strOsVersion;
    QString strComputerName;
    QString strDigitalSignature;
    QString strErasurePerson;
    QString strValidatorPerson;
    QString strErasureProcess;
    QString strDepartmentName;
    QString strDepartmentAddress;
    QString strManufacturer;
    QString strComputerType;
    QString strDigitalSignatureBase64;
};

// One file job.
struct FileEraseRecord
{
    QString strFileName;
    QString strFilePath;
    QString strStatus;             // rows: status text; documents: "0", "1" or "2"
    QString strFileStartTime;
    QString strFileEndTime;
    int64_t llFileSize = 0;
    QString strError;              // always empty
    QString strProcessId;
    int nProcessId = 0;
};

// One free-space job.
struct DeletedDataRecord
{
    QString strDriveLetter;        // rows: the drive root ("C:\"); documents: the letter ("C")
    QString strDriveLabel;
    int64_t llTotalUnusedSpace = 0;
    int64_t llErasedUnusedSpace = 0;
    QString strStatus;
    QString strFileStartTime;
    QString strFileEndTime;
    QString strProcessId;
    int nProcessId = 0;
};

// One volume job.
struct VolumeEraseRecord
{
    QString strDriveLetter;        // the letter alone
    QString strStatus;
    QString strFileStartTime;
    QString strFileEndTime;
    QString strProcessId;
    int nProcessId = 0;
    QString strDriveLabel;
    QString strFileSystem;
    QString strTotalSector;        // decimal sector counts
    QString strTotalErasedSector;
};

// Version text that runs record.
inline constexpr const char* kSoftwareVersion = kProductVersion;

// The process record of a run as it opens: counts 0, end time and status empty, send-data 1.
ProcessRecord RunStartProcess(const QString& processId, const QString& startTime, EraseMode mode,
                              int processMode);
// The process record of a run as it closes.
ProcessRecord RunEndProcess(const QString& processId, int numericId, int total, int erased,
                            int failed, const QString& startTime, const QString& endTime,
                            EraseMode mode, int processMode, const QString& status);
// The user data of a run as it opens, from the user's settings and the facts about this system
// (process ID and software version are set by the caller). The algorithm and verification are
// the settings' of now; a run records those of its own settings in their place.
UserDataRecord RunStartUserData(const AppSettings& settings, const SystemFacts& facts);
// The text the digital signature of a run is computed from (mode: the stored EraseMode number).
QString BuildProcessStatusText(const QString& status, int launchKind, const QString& reportId,
                               const QString& softwareVersion, int mode, int total, int erased,
                               int failed, const QString& computerName, const QString& startTime,
                               const QString& endTime, int algorithm, int verification);
