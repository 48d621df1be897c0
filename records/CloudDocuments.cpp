/*
 * Builds the JSON documents that go to the cloud and turns them into bytes. Each builder fills a
 * new object from its arguments alone; no state is shared, so they can be called in any order.
 * Every text goes in through Text(), and labels, file names, paths and error texts pass through
 * toRecordText() before that. The result can be wrapped by ArrayOf() and is then serialised by
 * Write() or WriteText(). The key strings are the contract with the receiver, so their odd
 * spellings and mixed case must stay.
 */
#include "records/CloudDocuments.h"

#include "app/EraseMode.h"
#include "platform/ByteNames.h"

#include <memory>
#include <sstream>

// An empty or null QString gives an empty JSON string, not a JSON null, so the keys are present
// with a string in every document.
Json::Value CloudDocuments::Text(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Length-based so that a NUL inside a text cannot cut it short.
    return Json::Value(utf8.constData(), utf8.constData() + utf8.size());
}

Json::Value CloudDocuments::FileDataToJson(QString fileName, QString filePath, QString status,
                                           QString startTime, QString endTime, int64_t size,
                                           QString error, int processId)
{
    Json::Value o(Json::objectValue);
    // A name that is not UTF-8 goes as the records hold it, never as U+FFFD.
    o["FileName"] = Text(platform::names::toRecordText(fileName));
    o["FilePath"] = Text(platform::names::toRecordText(filePath));
    o["Status"] = Text(status);
    o["FileStartTime"] = Text(startTime);
    o["FileEndTime"] = Text(endTime);
    // Bytes become whole KiB with the rest dropped: 1536 gives 1, and a file of 1023 bytes is
    // reported as 0.
    o["FileSize"] = Json::Int64(size / 1024);   // C++ division rounds toward zero
    o["Error"] = Text(platform::names::toRecordText(error));
    o["ProcessID"] = Json::Int64(processId);
    return o;
}

Json::Value CloudDocuments::DeletedDataToJson(QString driveLetter, QString driveLabel,
                                              int64_t totalUnusedSpace, int64_t erasedUnusedSpace,
                                              QString status, QString startTime, QString endTime,
                                              int processId)
{
    Json::Value o(Json::objectValue);
    o["DriveLetter"] = Text(driveLetter);
    o["DriveLabel"] = Text(platform::names::toRecordText(driveLabel));
    o["Status"] = Text(status);
    // Both amounts go out in the unit the caller uses. Unlike FileSize above, they are not
    // divided.
    o["TotalUnusedSpace"] = Json::Int64(totalUnusedSpace);
    o["ErasedUnusedSpace"] = Json::Int64(erasedUnusedSpace);
    o["FileStartTime"] = Text(startTime);
    o["FileEndTime"] = Text(endTime);
    o["ProcessID"] = Json::Int64(processId);
    return o;
}

Json::Value CloudDocuments::EraseVolumeToJson(QString driveLetter, QString status,
                                              QString startTime, QString endTime, int processId,
                                              QString driveLabel, QString fileSystem,
                                              QString totalSectors, QString erasedSectors)
{
    Json::Value o(Json::objectValue);
    o["DriveLetter"] = Text(driveLetter);
    o["Status"] = Text(status);
    o["FileStartTime"] = Text(startTime);
    o["FileEndTime"] = Text(endTime);
    o["ProcessID"] = Json::Int64(processId);
    o["DriveLabel"] = Text(platform::names::toRecordText(driveLabel));
    o["FileSystem"] = Text(fileSystem);
    // The sector counts are texts, not numbers, and are passed on as the caller formatted them.
    o["TotalSector"] = Text(totalSectors);
    o["TotalErasedSector"] = Text(erasedSectors);
    return o;
}

Json::Value CloudDocuments::ProcessInfoToJson(int processId, int totalFiles, int erased,
                                              int failed, QString startTime, QString endTime,
                                              int processType, int erasureType, QString status)
{
    Json::Value o(Json::objectValue);
    // This key is "ProcessId", while the file and volume documents use "ProcessID". JSON keys are
    // case-sensitive, so the two cannot be interchanged.
    o["ProcessId"] = Json::Int64(processId);
    o["TotalFiles"] = Json::Int64(totalFiles);
    o["SuccesfullyErased"] = Json::Int64(erased);
    o["FailedToErase"] = Json::Int64(failed);
    o["ProcessStartTime"] = Text(startTime);
    o["ProcessEndTime"] = Text(endTime);
    // A context-menu run (erasure type 0) counts as a files-and-folders run.
    o["ProcessType"] = Json::Int64(erasureType == 0 ? modeNumber(EraseMode::FilesFolders) : processType);
    o["ErasureType"] = Json::Int64(erasureType);
    o["Status"] = Text(status);
    return o;
}

// Most arguments are neighbouring QStrings, so the compiler does not notice two that are swapped;
// check the order at each call. The unnamed fourth argument keeps its place in the list but has no
// effect.
Json::Value CloudDocuments::UserDataToJson(int processId, int wipingAlgorithm, int verification,
                                           int /*productId: the cloud takes 0 only*/,
                                           QString emailId, QString userId,
                                           QString softwareVersion, QString macAddress,
                                           QString domainProfile, QString osName,
                                           QString osVersion, QString computerName,
                                           QString digitalSignature, QString erasurePerson,
                                           QString validatorPerson, QString erasureProcess,
                                           QString departmentName, QString departmentAddress,
                                           QString manufacturer, QString computerType,
                                           QString digitalSignatureBase64)
{
    Json::Value o(Json::objectValue);
    o["ProcessId"] = Json::Int64(processId);
    // The cloud numbers the last algorithm 18.
    o["WipingAlgorithm"] = Json::Int64(wipingAlgorithm == 17 ? 18 : wipingAlgorithm);
    o["Verification"] = Json::Int64(verification);
    o["ProductID"] = Json::Int64(0);
    o["EmailId"] = Text(emailId);
    o["UserID"] = Text(userId);
    o["SoftwareVersion"] = Text(softwareVersion);
    o["MacAddress"] = Text(macAddress);
    o["DomainProfile"] = Text(domainProfile);
    o["OSName"] = Text(osName);
    o["OSVersion"] = Text(osVersion);
    o["ComputerName"] = Text(computerName);
    o["DigitalSignature"] = Text(digitalSignature);
    o["ErasurePerson"] = Text(erasurePerson);
    o["ValidatorPerson"] = Text(validatorPerson);
    o["ErasureProcesse"] = Text(erasureProcess);   // the cloud's spelling
    o["DepartmentName"] = Text(departmentName);
    o["DepartmentAddress"] = Text(departmentAddress);
    o["Manufacturer"] = Text(manufacturer);
    o["ComputerType"] = Text(computerType);
    o["DigitalSignatureBase64"] = Text(digitalSignatureBase64);
    return o;
}

// The password is expected in scrambled form already; it is written as given, with no conversion
// here.
Json::Value CloudDocuments::UserInfoToJson(QString userId, QString scrambledPassword)
{
    Json::Value o(Json::objectValue);
    o["UserId"] = Text(userId);
    o["Password"] = Text(scrambledPassword);
    return o;
}

// Gives an array with this one object as its only element, for a receiver that takes a list even
// for a single record. The object is copied, so later changes to it do not show in the array.
Json::Value CloudDocuments::ArrayOf(const Json::Value& object)
{
    Json::Value a(Json::arrayValue);
    a.append(object);
    return a;
}

// Gives the document on one line with a newline at the end, such as {"Status":"x"} and a line
// feed. Keys come out in JsonCpp's sorted order, not in the order the builders set them.
QByteArray CloudDocuments::Write(const Json::Value& document)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    builder["commentStyle"] = "None";
    // newStreamWriter() hands over ownership, so the smart pointer has to delete the writer.
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    std::ostringstream out;
    writer->write(document, &out);
    out << '\n';
    const std::string text = out.str();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The same text as Write(), final newline included, for callers that need a QString.
QString CloudDocuments::WriteText(const Json::Value& document)
{
    return QString::fromUtf8(Write(document));
}
