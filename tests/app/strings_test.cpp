/*
 * Checks the string tables at two levels: the first test parses the built-in .tsv resources
 * itself, the others ask StringTable and LanguageTexts for texts. Languages are addressed by
 * index, and kCodes turns an index into a code for messages and resource paths. The fallback test
 * builds a table of its own from byte arrays, so it does not depend on the shipped texts. The last
 * test changes the process-wide default locale and sets it back at its end.
 */
#include "app/StringTable.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

// The order must be that of StringTable's language indexes, since the tests below use those to
// index this array: 3 is "ja" in both. If kLanguageCount grows, this list must grow with it, or
// kCodes[i] reads past its end.
const char* const kCodes[] = {"en", "de", "fr", "ja", "es", "it", "nl"};

TEST(StringTables, EveryFileIsWellFormedUtf8WithUniqueIds)
{
    for (const char* code : kCodes) {
        QFile f(QStringLiteral(":/strings/%1.tsv").arg(QLatin1String(code)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << code;
        const QByteArray data = f.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Storing the result in a QString forces the lazy conversion, and only the conversion sets
        // the error state, so hasError() has to come after this line.
        const QString text = utf8(data);
        EXPECT_FALSE(utf8.hasError()) << code << " is not valid UTF-8";
        QSet<int> ids;
        int lineNo = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            ++lineNo;
            if (line.isEmpty())
                continue;
            const int tab = int(line.indexOf(QLatin1Char('\t')));
            // Position 0 would be an empty id and -1 a line without a tab. Stopping here also
            // matters because left(-1) would return the whole line.
            ASSERT_GT(tab, 0) << code << ":" << lineNo << " has no id and tab";
            bool ok = false;
            const int id = line.left(tab).toInt(&ok);
            ASSERT_TRUE(ok) << code << ":" << lineNo << " id is not a number";
            EXPECT_FALSE(ids.contains(id)) << code << ": id " << id << " appears twice";
            ids.insert(id);
        }
    }
}

TEST(StringTables, TitleIsTheSameInEveryLanguage)
{
    for (int i = 0; i < StringTable::kLanguageCount; ++i) {
        // text() falls back to English, so the comparison alone would also pass for a language
        // that lacks the title; contains() does not fall back.
        EXPECT_TRUE(StringTable::instance().contains(i, 57345)) << kCodes[i];
        EXPECT_EQ(StringTable::instance().text(i, 57345).toStdString(), "Vantrell File Eraser");
    }
}

TEST(StringTables, StartUpTextsExistInEveryLanguage)
{
    const int ids[] = {117, 118, 119, 120, 488, 519, 133, 134, 135, 136, 137, 138, 139, 140, 141,
                       142, 143, 144, 145, 146, 147, 148, 149, 947, 151, 152, 153, 432, 433, 516,
                       154, 699, 701, 702, 703, 636, 637, 638, 639, 640, 641, 642, 715, 716, 717,
                       718, 719};
    for (int lang = 0; lang < StringTable::kLanguageCount; ++lang)
        for (int id : ids) {
            EXPECT_TRUE(StringTable::instance().contains(lang, id)) << kCodes[lang] << " lacks " << id;
            EXPECT_FALSE(StringTable::instance().text(lang, id).isEmpty()) << kCodes[lang] << " " << id;
        }
}

TEST(StringTables, LangIdMapping)
{
    const struct { uint16_t langId; int index; } cases[] = {
        {9, 0}, {7, 1}, {12, 2}, {17, 3}, {10, 4}, {16, 5}, {19, 6},
        {0x0409, 0}, {0x0407, 1}, {0x0411, 3},   // full LANGIDs with a sublanguage
        {0, -1}, {22, -1}, {0x0416, -1},
    };
    // The low ten bits of a LANGID hold the primary language: 0x0407 reduces to 7, German, while
    // 0x0416 reduces to 22, which has no table and gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(StringTable::languageIndexFromLangId(c.langId), c.index) << c.langId;
    for (int i = 0; i < StringTable::kLanguageCount; ++i)
        EXPECT_EQ(StringTable::languageIndexFromLangId(StringTable::langIdFromLanguageIndex(i)), i);
    // An index without a language gives 0, which in turn maps to -1 above.
    EXPECT_EQ(StringTable::langIdFromLanguageIndex(7), 0);
    EXPECT_EQ(StringTable::languageCode(3).toStdString(), "ja");
}

TEST(StringTables, MissingTextFallsBackToEnglish)
{
    std::array<QByteArray, StringTable::kLanguageCount> data;
    // Entry 2 ends in CR LF and must come out without the CR. The last two lines, one without a
    // tab and one without an id, must not disturb the good entries.
    data[0] = "1\tOne\n2\tTwo\r\n3\tThree\nbad line\n\t no id\n";
    data[1] = "1\tEins\n";
    const StringTable table(data);
    EXPECT_EQ(table.text(1, 1).toStdString(), "Eins");
    EXPECT_EQ(table.text(1, 2).toStdString(), "Two");       // German lacks 2
    EXPECT_EQ(table.text(6, 3).toStdString(), "Three");     // Dutch table empty
    EXPECT_EQ(table.text(42, 1).toStdString(), "One");      // unknown language
    EXPECT_TRUE(table.text(1, 4).isEmpty());                // nobody has 4
    EXPECT_FALSE(table.contains(1, 2));
    EXPECT_TRUE(table.contains(0, 2));
}

TEST(StringTables, LanguageOfLangIdThenTheSystem)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // No interface language set yet: the system's choice.
    EXPECT_EQ(LanguageTexts::ofLangId(0).text(118).toStdString(), "Annuler");
    EXPECT_EQ(LanguageTexts::ofLangId(7).text(118).toStdString(), "Abbrechen");
    EXPECT_EQ(LanguageTexts::ofLangId(19).text(120).toStdString(), "Nee");
    // The default lookup ignores the UI language.
    EXPECT_EQ(LoadStringDefault(118).toStdString(), "Annuler");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(LoadStringDefault(118).toStdString(), "Cancel");   // no table: English
    EXPECT_TRUE(LanguageTexts::ofLangId(19).text(987654).isEmpty());

    QLocale::setDefault(QLocale::system());
}

} // namespace
