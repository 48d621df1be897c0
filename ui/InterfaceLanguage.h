#pragma once
// Qt's own texts (file picker, standard buttons, context menus) in the interface language, and
// the locale of that language for what Qt formats itself (dates, month and day names).

#include "app/StringTable.h"

#include <QDateTime>
#include <QLocale>

// Loads Qt's translations for language index (0 English ... 6 Dutch) and drops those of the
// language before. English needs none. False when the translation files are not installed.
bool InstallQtTranslations(int languageIndex);

// The texts of the user-interface language (the system's choice until the main window has set
// it): what the windows hand to the code below them, which never looks the language up.
LanguageTexts InterfaceTexts();
// Text id of the string table in the user-interface language: InterfaceTexts().text(id).
QString LoadStringCurrent(int id);

// The locale of the user-interface language (the string tables' language): the system's locale
// when it speaks that language, so that its regional formats stay, else the language's own.
// An English interface keeps the neutral C locale of a system that has none configured.
QLocale InterfaceLocale();
// The short date format of InterfaceLocale(), with the year always in four digits.
QString InterfaceDateFormat();
// A date and time as the windows show it: InterfaceDateFormat() and the time with seconds.
// Empty for an invalid time.
QString InterfaceDateTimeText(const QDateTime& time);
