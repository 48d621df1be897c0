/*
 * Keeps Qt's texts, the program's strings and the date formats in one interface language. String
 * and locale lookups read the language id from the application object on each call, so they follow
 * a change at once. Qt's own catalogue changes only when InstallQtTranslations is called.
 */
#include "ui/InterfaceLanguage.h"

#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>

bool InstallQtTranslations(int languageIndex)
{
    // Static, because the translator must stay alive while Qt uses it.
    static std::unique_ptr<QTranslator> installed;
    // The old catalogue goes first, so when the new one fails to load, Qt's built-in English texts
    // remain.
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

LanguageTexts InterfaceTexts()
{
    return LanguageTexts::ofLangId(theApp().m_wUiLangId);
}

QString LoadStringCurrent(int id)
{
    return InterfaceTexts().text(id);
}

QLocale InterfaceLocale()
{
    // The order must match the language indexes of StringTable, as the index picks the entry
    // directly.
    static constexpr QLocale::Language kLanguages[StringTable::kLanguageCount] = {
        QLocale::English, QLocale::German, QLocale::French, QLocale::Japanese,
        QLocale::Spanish, QLocale::Italian, QLocale::Dutch,
    };
    int index = StringTable::languageIndexFromLangId(theApp().m_wUiLangId);
    // An id that maps to no table language falls back to the system's choice, which keeps the
    // array access in range.
    if (index < 0 || index >= StringTable::kLanguageCount)
        index = StringTable::systemLanguageIndex();
    const QLocale::Language language = kLanguages[index];
    const QLocale system;
    if (system.language() == language || (language == QLocale::English && system.language() == QLocale::C))
        return system;
    return QLocale(language);
}

QString InterfaceDateFormat()
{
    // A task's start date must not leave the century to guess.
    QString format = InterfaceLocale().dateFormat(QLocale::ShortFormat);
    // The pattern matches exactly two y's: dd.MM.yy becomes dd.MM.yyyy, while a format that
    // already has yyyy is left alone.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
    return format;
}

QString InterfaceDateTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    return InterfaceLocale().toString(time, InterfaceDateFormat() + QStringLiteral(" HH:mm:ss"));
}
