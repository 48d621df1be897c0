#pragma once
// Help and support links (CVantrellFileEraserApp::OpenHelpFile, OpenSupportPage). The
// installation writes one link per language into the product key; the program reads the link
// of the current language and asks the desktop to open it. Only https links are opened: a link
// is data from the registry, and anything else (a file, a program, another scheme) is refused.
//
// Opening belongs to the GUI: ui/ installs an ILinkOpener; without one nothing is opened.

#include <QString>
#include <QUrl>

class ILinkOpener
{
public:
    virtual ~ILinkOpener() = default;
    // Asks the desktop to open url (an https address); returns as soon as it was asked.
    virtual bool openLink(const QUrl& url) = 0;
};

class HelpLinks
{
public:
    // Language subkey of the product key: 0 "EN", 1 "DE", 2 "FR", 3 "JP", 4 "ES", 5 "IT",
    // 6 "DU"; "EN" for any other index.
    static QString languageSubkey(int language);

    // "Helpc" of the language subkey.
    static QString helpLink(int language);
    // "SupSec" of the language subkey, else of the product key itself (at most 512 characters).
    static QString supportLink(int language);

    // The link as an https address with a host, or nothing.
    static bool toOpenableUrl(const QString& link, QUrl* url);
    // Opens link through the installed opener when it is an https address; false otherwise.
    static bool open(const QString& link);

    static void setLinkOpener(ILinkOpener* opener);
    static ILinkOpener* linkOpener();
};
