/*
 * Reads a help or support link for a language index from the current user's registry and passes it
 * to the installed opener. Both app methods go through open(), which lets toOpenableUrl() check
 * the text before the opener gets it. They ignore its result, so a missing or refused link simply
 * opens nothing.
 */
#include "app/HelpLinks.h"

#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"

#include <atomic>

namespace {

constexpr int kSupportLinkMax = 512;

// Not owned: nothing here deletes the opener, so it must stay alive while it is installed.
std::atomic<ILinkOpener*> g_opener{nullptr};

QString readLink(const QString& key, const QString& name)
{
    const auto v = platform::registry::queryValue(platform::registry::Root::CurrentUser, key, name);
    if (!v || (v->type != platform::registry::Type::Sz && v->type != platform::registry::Type::ExpandSz))
        return {};
    return v->toString();
}

} // namespace

QString HelpLinks::languageSubkey(int language)
{
    static const char* const codes[] = {"EN", "DE", "FR", "JP", "ES", "IT", "DU"};
    return QString::fromLatin1(language >= 0 && language <= 6 ? codes[language] : codes[0]);
}

QString HelpLinks::helpLink(int language)
{
    // The 32- and 64-bit registry views are one registry here, so one read covers both.
    return readLink(kProductKey + QLatin1Char('\\') + languageSubkey(language), QStringLiteral("Helpc"));
}

QString HelpLinks::supportLink(int language)
{
    QString link;
    const QString fallback = readLink(kProductKey, QStringLiteral("SupSec"));
    if (!fallback.isNull())
        link = fallback.left(kSupportLinkMax);
    const QString key = kProductKey + QLatin1Char('\\') + languageSubkey(language);
    // A language value that exists replaces the fallback even when it is empty or not a string;
    // open() then refuses the empty link.
    if (platform::registry::queryValue(platform::registry::Root::CurrentUser, key, QStringLiteral("SupSec")))
        link = readLink(key, QStringLiteral("SupSec")).left(kSupportLinkMax);
    return link;
}

bool HelpLinks::toOpenableUrl(const QString& link, QUrl* url)
{
    const QUrl u(link.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty())
        return false;
    if (url)
        *url = u;
    return true;
}

bool HelpLinks::open(const QString& link)
{
    QUrl url;
    if (!toOpenableUrl(link, &url))
        return false;
    // Loaded once, so the null test and the call use the same pointer even if setLinkOpener() runs
    // in between.
    ILinkOpener* opener = g_opener.load();
    return opener && opener->openLink(url);
}

void HelpLinks::setLinkOpener(ILinkOpener* opener)
{
    g_opener.store(opener);
}

ILinkOpener* HelpLinks::linkOpener()
{
    return g_opener.load();
}

void CVantrellFileEraserApp::OpenHelpFile()
{
    HelpLinks::open(HelpLinks::helpLink(m_nLanguage));
}

void CVantrellFileEraserApp::OpenSupportPage()
{
    HelpLinks::open(HelpLinks::supportLink(m_nLanguage));
}
