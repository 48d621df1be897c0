#pragma once
// Qt's own texts (file picker, standard buttons, context menus) in the interface language.

// Loads Qt's translations for language index (0 English ... 6 Dutch) and drops those of the
// language before. English needs none. False when the translation files are not installed.
bool InstallQtTranslations(int languageIndex);
