#pragma once
// Facts about the program and this system, found at start-up: the program's title and folders,
// the operating system, the computer's name and adapter address, and the cloud address its
// settings name. Plain values that code below the windows takes by reference or copy.

#include <QString>
#include <cstdint>

struct SystemFacts
{
    QString m_strAppTitle;
    QString m_strExePath;
    QString m_strAppFolder;   // writable data folder of the program, with trailing '/'
    QString m_strExeFolder;   // the same without the trailing '/'
    QString m_strDiskpartFolder;
    QString m_strOsArchitecture;
    QString m_strOsVersion;
    QString m_strOsName;
    QString m_strMacAddress;
    QString m_strComputerName;
    QString m_strCloudApiUrl;
    uint8_t m_byScrambleKey = 0x5c; // never change: scrambled passwords are kept in the record store
};
