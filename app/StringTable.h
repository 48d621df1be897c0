#pragma once
// The program's string tables: one table per UI language, built in as the resources
// ":/strings/<code>.tsv" (one "id<TAB>text" line per entry, UTF-8). A text missing from a language
// falls back to English, so a table that lags behind still shows something sensible.
//
// The tables are read once, on first use, and never change afterwards; lookups are therefore safe
// from any thread.

#include <QHash>
#include <QString>
#include <array>
#include <cstdint>

class StringTable
{
public:
    static constexpr int kLanguageCount = 7;

    // The one set of tables of the process.
    static const StringTable& instance();

    // Text of id in the language with index languageIndex (0 English ... 6 Dutch, the order of
    // m_nLanguage); English when that language lacks it or the index is out of range; empty when
    // English lacks it too.
    QString text(int languageIndex, int id) const;
    // True when the table of languageIndex itself holds id (no fallback).
    bool contains(int languageIndex, int id) const;

    // Language index of a Windows LANGID (its primary language: 9, 7, 12, 17, 10, 16, 19);
    // -1 for any other.
    static int languageIndexFromLangId(uint16_t langId);
    // LANGID (primary language, neutral sublanguage) of a language index; 0 outside 0..6.
    static uint16_t langIdFromLanguageIndex(int languageIndex);
    // "en", "de", "fr", "ja", "es", "it", "nl"; empty outside 0..6.
    static QString languageCode(int languageIndex);
    // The language the system would choose for the program's resources: the first of the
    // locale's UI languages that has a table, else English. Follows QLocale's default locale,
    // which is the system locale unless the program set another.
    static int systemLanguageIndex();

    // Parses one table in the "id<TAB>text" form; lines that do not start with a number and a
    // tab are ignored. Exposed for tests.
    static QHash<int, QString> parse(const QByteArray& data);

    // Tables from the given data, in language index order (tests); the program uses instance().
    explicit StringTable(const std::array<QByteArray, kLanguageCount>& data);

private:
    StringTable();
    std::array<QHash<int, QString>, kLanguageCount> m_tables;
};

// The texts of one language, handed to code that speaks to the user in the language its caller
// chose: the windows pass the interface language, an unattended run the one it starts with.
struct LanguageTexts
{
    int language = 0;   // 0 English ... 6 Dutch; outside that range English

    QString text(int id) const { return StringTable::instance().text(language, id); }
    // The system's choice, as LoadStringDefault makes it.
    static LanguageTexts system() { return LanguageTexts{StringTable::systemLanguageIndex()}; }
    // The language of a Windows LANGID (an interface language such as m_wUiLangId); the system's
    // choice for 0 (none set yet) and for a LANGID without a table.
    static LanguageTexts ofLangId(uint16_t langId)
    {
        const int index = StringTable::languageIndexFromLangId(langId);
        return index >= 0 ? LanguageTexts{index} : system();
    }
};

// Text of the string table by the default lookup, which names no language: the system chooses.
QString LoadStringDefault(int id);
