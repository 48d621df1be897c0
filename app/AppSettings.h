#pragma once
// The user's settings as plain values: what the registry of the current user holds for the
// program (app/SettingsModel.h names each one with its value name, type and default). Code below
// the windows takes them by reference or copy; the application object owns the one set of the
// process and loads and saves it.

#include <QString>

struct AppSettings
{
    int m_nAlgorithm = 0;
    int m_nVerification = 0;
    int m_nJunkReminder = 0;
    int m_nTheme = 0;
    int m_bLoggingEnabled = 1;
    unsigned m_nDbPort = 0;
    unsigned m_nCloudDummyId = 1;
    int m_nLanguage = 0;
    QString m_strLogFolder;
    // The trace pages scan the Windows installation whose system drive is mounted at this folder;
    // empty: this desktop.
    QString m_strTraceInstallation;
    QString m_strCloudHost;
    QString m_strCloudUserId;
    QString m_strCloudPassword;
    QString m_strDbName;
    QString m_strDbHost;
    QString m_strDbUser;
    QString m_strDbPassword;
    QString m_strErasurePersonName;
    QString m_strErasurePersonDept;
    QString m_strValidatorPersonName;
    QString m_strValidatorPersonDept;
    QString m_strTechnicianSignaturePath;
    QString m_strValidatorSignaturePath;
    QString m_strReportTopLogoPath;
    QString m_strReportRightLogoPath;
    QString m_strReportWatermarkPath;
    QString m_strReportHeader;
    QString m_strSystemManufacturer;
};
