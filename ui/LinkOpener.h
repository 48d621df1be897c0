#pragma once
// Opens help and support links in the user's browser through Qt (QDesktopServices), never
// through a shell; the shipped help page goes through HtmlPageOpener, which shows it in a window
// of ours when no browser starts. install() makes it the opener of HelpLinks for the life of
// the process.

#include "app/HelpLinks.h"

class LinkOpener : public ILinkOpener
{
public:
    bool openLink(const QUrl& url) override;
    static void install();
};
