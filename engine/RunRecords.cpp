/*
 * Fills the records that open and close an erasure run, and joins a run's figures into the text
 * its digital signature is computed from. The builders begin with a default record, copy their
 * arguments into it and return it by value, so a field they do not assign keeps its initial value
 * from the struct. No state is kept between calls: the start and end records of one run belong
 * together only through the process ID the caller passes to both.
 */
#include "engine/RunRecords.h"

#include "app/Texts.h"

ProcessRecord RunStartProcess(const QString& processId, const QString& startTime, EraseMode mode,
                              int processMode)
{
    ProcessRecord r;
    r.strProcessId = processId;
    r.nProcessId = 0;
    r.strProcessStartTime = startTime;
    r.nProcessType = modeNumber(mode);
    r.nErasureType = processMode;
    r.nSendData = 1;
    return r;
}

ProcessRecord RunEndProcess(const QString& processId, int numericId, int total, int erased,
                            int failed, const QString& startTime, const QString& endTime,
                            EraseMode mode, int processMode, const QString& status)
{
    // nSendData is not assigned here and leaves as the default 1, so a caller that wants another
    // value in the closing row has to set it on the returned record.
    ProcessRecord r;
    r.strProcessId = processId;
    r.nProcessId = numericId;
    r.nTotalFiles = total;
    r.nSuccesfullyErased = erased;
    r.nFailedToErase = failed;
    r.strProcessStartTime = startTime;
    r.strProcessEndTime = endTime;
    r.nProcessType = modeNumber(mode);
    r.nErasureType = processMode;
    r.strStatus = status;
    return r;
}

UserDataRecord RunStartUserData(const AppSettings& settings, const SystemFacts& facts)
{
    UserDataRecord u;
    u.nWipingAlgorithm = settings.m_nAlgorithm;
    u.nVerification = settings.m_nVerification;
    u.nProductId = 0;
    u.strUserId = settings.m_strCloudUserId;
    u.strSoftwareVersion = QLatin1String(kSoftwareVersion);
    u.strMacAddress = facts.m_strMacAddress;
    u.strOsName = facts.m_strOsName;
    u.strOsVersion = facts.m_strOsVersion;
    u.strComputerName = facts.m_strComputerName;
    u.strErasurePerson = settings.m_strErasurePersonName;
    u.strValidatorPerson = settings.m_strValidatorPersonName;
    u.strDepartmentName = settings.m_strErasurePersonDept;
    u.strDepartmentAddress = settings.m_strValidatorPersonDept;
    u.strManufacturer = settings.m_strSystemManufacturer;
    return u;
}

// Labels and values are joined without separators, and the mode name and total have no label: a
// file run of 12 with 10 erased and 2 failed contains "Erase File Folder12Successful10Failed2".
// Changing a label or the order changes the signature computed from the text.
QString BuildProcessStatusText(const QString& status, int launchKind, const QString& reportId,
                               const QString& softwareVersion, int mode, int total, int erased,
                               int failed, const QString& computerName, const QString& startTime,
                               const QString& endTime, int algorithm, int verification)
{
    // A launch kind other than 0 or 1, such as 2, leaves this empty, and "ProcessMode" is then
    // followed directly by "ReportID".
    QString launch;
    if (launchKind == 0)
        launch = QStringLiteral("Right Click");
    else if (launchKind == 1)
        launch = QStringLiteral("Standard");
    QString modeName;
    switch (static_cast<EraseMode>(mode)) {
    case EraseMode::Traces: modeName = QStringLiteral("Erase Traces"); break;
    case EraseMode::FreeSpace: modeName = QStringLiteral("Erase Deleted Data"); break;
    case EraseMode::FilesFolders: modeName = QStringLiteral("Erase File Folder"); break;
    case EraseMode::Volume: modeName = QStringLiteral("Erase Volume"); break;
    case EraseMode::Disk: modeName = QStringLiteral("Erase Disk"); break;
    default: break;
    }
    return QStringLiteral("ProcessStatus") + status + QStringLiteral("ProcessMode") + launch
           + QStringLiteral("ReportID") + reportId + QStringLiteral("SoftwareVersion")
           + softwareVersion + modeName + QString::number(total) + QStringLiteral("Successful")
           + QString::number(erased) + QStringLiteral("Failed") + QString::number(failed)
           + QStringLiteral("ComputerName") + computerName + QStringLiteral("ProcessStartTime")
           + startTime + QStringLiteral("ProcessEndTime") + endTime + QStringLiteral("Method")
           + GetAlgorithmName(algorithm) + QStringLiteral("Verification")
           + GetVerificationName(verification);
}
