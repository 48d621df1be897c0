#include "ui/LinkOpener.h"

#include <QDesktopServices>

bool LinkOpener::openLink(const QUrl& url)
{
    // HelpLinks only hands over https addresses; checked again here since this is the door.
    if (url.scheme() != QLatin1String("https"))
        return false;
    return QDesktopServices::openUrl(url);
}

void LinkOpener::install()
{
    static LinkOpener opener;
    HelpLinks::setLinkOpener(&opener);
}
