#include "ui/InterfaceLanguage.h"

#include "app/StringTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

bool InstallQtTranslations(int languageIndex)
{
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString code = StringTable::languageCode(languageIndex);
    if (code.isEmpty() || code == QLatin1String("en"))
        return true;
    // "qt_<lang>" bundles qtbase and the other modules' catalogues that Debian installs.
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qt_") + code, folder)
        && !translator->load(QStringLiteral("qtbase_") + code, folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
