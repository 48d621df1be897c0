#pragma once
// Rows that the record store's readers hand out. Every field is text, as the server returns it
// (NULL gives an empty text). The one-run readers (process, user data) give one row per column
// read, each carrying that column's fixed English label in Label; the per-record readers give
// one row per stored record with an empty Label.

#include <QString>

// One run's "ProcessInfo" record.
struct ProcessInfoRow
{
    QString SuccesfullErased;
    QString TotalFiles;
    QString FailedToErase;
    QString ProcessStartTime;
    QString ProcessEndTime;
    QString ProcessID;
    QString ProcessType;
    QString EraserType;
    QString Label;
    QString Status;
    QString SendData;
};

// One run's "VantrellUserData" record.
struct UserDataRow
{
    QString SoftwareVersion;
    QString MacAddress;
    QString OSName;
    QString OSVersion;
    QString ComputerName;
    QString DigitalSignature;
    QString ErasurePerson;
    QString ValidatorPerson;
    QString DepartmentName;
    QString DepartmentAddress;   // the validator person's department
    QString WipingAlgorithm;
    QString Verification;
    QString Manufacturer;
    QString ComputerType;
    QString Label;
    QString DigitalSignatureBase64;
};

// One "VantrellFileData" record.
struct FileDataRow
{
    QString FileName;
    QString FilePath;
    QString FileStatus;
    QString FileSize;            // bytes, decimal
    QString Label;               // always empty: consumers pick data rows by an empty label
};

// One "VantrellDeletedData" record (free space of one volume). DriveLetter is not read.
struct DeletedDataRow
{
    QString DriveLetter;
    QString DriveLabel;
    QString TotalUnusedSpace;    // bytes, decimal
    QString ErasedUnusedSpace;   // bytes, decimal
    QString Status;
};

// One "VantrellEraseVolume" record.
struct VolumeDataRow
{
    QString DriveLetter;
    QString Status;
    QString FileStartTime;
    QString FileEndTime;
    QString DriveLabel;
    QString FileSystem;
    QString TotalSector;
    QString TotalErasedSector;
};
