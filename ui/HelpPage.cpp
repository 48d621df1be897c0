/*
 * Copies the help page from the program's resources to a file in the user's data folder and opens
 * that file through the registered link opener.
 */
#include "ui/HelpPage.h"

#include "app/HelpLinks.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace HelpPage {

QString localPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Vantrell/help/index.html");
}

bool open()
{
    QFile shipped(QStringLiteral(":/text/help.html"));
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    const QByteArray page = shipped.readAll();
    const QString path = localPath();
    QFile current(path);
    // The file is rewritten only when it is missing, unreadable or different from the shipped
    // bytes.
    const bool same = current.open(QIODevice::ReadOnly) && current.readAll() == page;
    current.close();
    if (!same) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        if (!platform::writePrivateFile(path, page))
            return false;
    }
    // Without a registered opener the result is false, although the page has been written.
    ILinkOpener* opener = HelpLinks::linkOpener();
    return opener && opener->openLink(QUrl::fromLocalFile(path));
}

} // namespace HelpPage
