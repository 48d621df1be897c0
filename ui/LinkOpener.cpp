#include "ui/LinkOpener.h"

#include "ui/HelpPage.h"
#include "ui/HtmlPageOpener.h"

#include <QDesktopServices>

bool LinkOpener::openLink(const QUrl& url)
{
    // HelpLinks only hands over https addresses; checked again here since this is the door. The
    // one local page it opens is the help page the program ships.
    const bool shippedHelp = url.isLocalFile() && url.toLocalFile() == HelpPage::localPath();
    if (url.scheme() != QLatin1String("https") && !shippedHelp)
        return false;
    if (shippedHelp) {
        // Shown in a window of ours when no browser starts.
        HtmlPageOpener::open(url.toLocalFile());
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void LinkOpener::install()
{
    static LinkOpener opener;
    HelpLinks::setLinkOpener(&opener);
}
