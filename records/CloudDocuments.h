#pragma once
// The JSON documents through which the cloud account receives an erasure run. Six builders turn
// the values of one record into a JSON object (members named and typed as the cloud expects);
// a document is an object whose members are arrays of such objects, sent under an API name.
//
// Documents are written compactly in UTF-8 (never with jsoncpp's FastWriter, which escapes every
// non-ASCII character on Debian's jsoncpp): keys in ascending byte order, no white space between
// tokens, one line feed at the end.

#include <QString>
#include <cstdint>
#include <json/json.h>

class CloudDocuments
{
public:
    // API names of the documents.
    static constexpr const char* kInitialData = "VantrellFileInitialData";
    static constexpr const char* kFileLiveData = "VantrellFileLiveData";
    static constexpr const char* kDeletedData = "VantrellDeletedData";
    static constexpr const char* kVolumeData = "VantrellVolumeData";
    static constexpr const char* kUserDataUpdate = "UpdateVantrellUserData";
    static constexpr const char* kFinalData = "VantrellFinalData";

    // Array members of the documents.
    static constexpr const char* kProcessInfo = "ProcessInfo";
    static constexpr const char* kUserData = "VantrellUserData";
    static constexpr const char* kUserInfo = "UserInfoData";
    static constexpr const char* kFileData = "EraseFileData";
    static constexpr const char* kDeletedDataMember = "EraseDeletedData";
    static constexpr const char* kVolumeDataMember = "EraseVolumeData";

    // ---- the six builders ------------------------------------------------------------------
    // FileSize is sent in whole kibibytes (rounded toward zero).
    static Json::Value FileDataToJson(QString fileName, QString filePath, QString status,
                                      QString startTime, QString endTime, int64_t size,
                                      QString error, int processId);
    static Json::Value DeletedDataToJson(QString driveLetter, QString driveLabel,
                                         int64_t totalUnusedSpace, int64_t erasedUnusedSpace,
                                         QString status, QString startTime, QString endTime,
                                         int processId);
    // Sector counts travel as decimal texts.
    static Json::Value EraseVolumeToJson(QString driveLetter, QString status, QString startTime,
                                         QString endTime, int processId, QString driveLabel,
                                         QString fileSystem, QString totalSectors,
                                         QString erasedSectors);
    // A run from the context menu (erasure type 0) counts as a files-and-folders run.
    static Json::Value ProcessInfoToJson(int processId, int totalFiles, int erased, int failed,
                                         QString startTime, QString endTime, int processType,
                                         int erasureType, QString status);
    // Algorithm 17 is sent as 18; ProductID is always 0.
    static Json::Value UserDataToJson(int processId, int wipingAlgorithm, int verification,
                                      int productId, QString emailId, QString userId,
                                      QString softwareVersion, QString macAddress,
                                      QString domainProfile, QString osName, QString osVersion,
                                      QString computerName, QString digitalSignature,
                                      QString erasurePerson, QString validatorPerson,
                                      QString erasureProcess, QString departmentName,
                                      QString departmentAddress, QString manufacturer,
                                      QString computerType, QString digitalSignatureBase64);
    // The password is always the scrambled one, never the plain text.
    static Json::Value UserInfoToJson(QString userId, QString scrambledPassword);

    // ---- documents ---------------------------------------------------------------------------
    // An array holding the one object.
    static Json::Value ArrayOf(const Json::Value& object);
    // The document text: compact UTF-8, keys in byte order, ending in one line feed.
    static QByteArray Write(const Json::Value& document);
    // The text handed to the cloud service (the written bytes as text).
    static QString WriteText(const Json::Value& document);

    // A text as a JSON string value (UTF-8).
    static Json::Value Text(const QString& text);
};
