#include "ui/LinkOpener.h"

#include "ui/HelpPage.h"

#include <QDesktopServices>

bool LinkOpener::openLink(const QUrl& url)
{
    // HelpLinks only hands over https addresses; checked again here since this is the door. The
    // one local page it opens is the help page the program ships.
    const bool shippedHelp = url.isLocalFile() && url.toLocalFile() == HelpPage::localPath();
    if (url.scheme() != QLatin1String("https") && !shippedHelp)
        return false;
    return QDesktopServices::openUrl(url);
}

void LinkOpener::install()
{
    static LinkOpener opener;
    HelpLinks::setLinkOpener(&opener);
}
