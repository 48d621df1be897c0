/*
 * Cuts a profile path with two searches, first for the users folder, then for the next backslash.
 */
#include "engine/UserProfilePath.h"

QString StripUserProfilePrefix(const QString& path)
{
    const QLatin1String users("Users\\");
    const int at = path.indexOf(users);
    const QString rest = at < 0 ? path.mid(5) : path.mid(at + users.size());
    const int slash = rest.indexOf(QLatin1Char('\\'));
    return slash < 0 ? rest : rest.mid(slash);
}
