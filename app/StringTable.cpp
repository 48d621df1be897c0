/*
 * Loads one id-to-text table per language and answers lookups by language index and id. The
 * position in kLanguages is that index throughout: it picks the resource to load, the table to
 * search and the code or LANGID to convert. Both constructors fill the tables through parse.
 */
#include "app/StringTable.h"

#include <QFile>
#include <QLocale>

namespace {

struct LanguageEntry
{
    uint16_t langId;
    const char* code;
};

// Index order is the order of m_nLanguage.
constexpr LanguageEntry kLanguages[StringTable::kLanguageCount] = {
    {9, "en"}, {7, "de"}, {12, "fr"}, {17, "ja"}, {10, "es"}, {16, "it"}, {19, "nl"},
};

} // namespace

const StringTable& StringTable::instance()
{
    static const StringTable tables;
    return tables;
}

StringTable::StringTable()
{
    for (int i = 0; i < kLanguageCount; ++i) {
        QFile f(QStringLiteral(":/strings/%1.tsv").arg(QLatin1String(kLanguages[i].code)));
        // A resource that cannot be opened leaves its table empty, so lookups in that language
        // fall back to English.
        if (f.open(QIODevice::ReadOnly))
            m_tables[i] = parse(f.readAll());
    }
}

StringTable::StringTable(const std::array<QByteArray, kLanguageCount>& data)
{
    for (int i = 0; i < kLanguageCount; ++i)
        m_tables[i] = parse(data[i]);
}

QHash<int, QString> StringTable::parse(const QByteArray& data)
{
    QHash<int, QString> table;
    const QList<QByteArray> lines = data.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        bool ok = false;
        const int id = line.left(tab).toInt(&ok);
        if (!ok)
            continue;
        // Only the first tab separates, so later tabs stay in the text. A repeated id replaces the
        // earlier entry.
        table.insert(id, QString::fromUtf8(line.mid(tab + 1)));
    }
    return table;
}

QString StringTable::text(int languageIndex, int id) const
{
    // Index 0 skips this block because the fallback below already reads English. An entry with
    // empty text counts as found and does not fall back.
    if (languageIndex > 0 && languageIndex < kLanguageCount) {
        const auto it = m_tables[languageIndex].constFind(id);
        if (it != m_tables[languageIndex].constEnd())
            return *it;
    }
    return m_tables[0].value(id);
}

bool StringTable::contains(int languageIndex, int id) const
{
    return languageIndex >= 0 && languageIndex < kLanguageCount
           && m_tables[languageIndex].contains(id);
}

int StringTable::languageIndexFromLangId(uint16_t langId)
{
    // The low 10 bits hold the primary language: 0x0407 gives 7, which is index 1 (German),
    // whatever the sublanguage.
    const uint16_t primary = langId & 0x3ff;
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].langId == primary)
            return i;
    return -1;
}

uint16_t StringTable::langIdFromLanguageIndex(int languageIndex)
{
    if (languageIndex < 0 || languageIndex >= kLanguageCount)
        return 0;
    return kLanguages[languageIndex].langId;
}

QString StringTable::languageCode(int languageIndex)
{
    if (languageIndex < 0 || languageIndex >= kLanguageCount)
        return QString();
    return QLatin1String(kLanguages[languageIndex].code);
}

int StringTable::systemLanguageIndex()
{
    const QStringList uiLanguages = QLocale().uiLanguages();
    for (const QString& name : uiLanguages) {
        // Keeps the part before the first '-' or '_', so "de-AT" becomes "de" and matches index 1.
        const QString code = name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        for (int i = 0; i < kLanguageCount; ++i)
            if (code == QLatin1String(kLanguages[i].code))
                return i;
    }
    return 0;
}

QString LoadStringDefault(int id)
{
    return StringTable::instance().text(StringTable::systemLanguageIndex(), id);
}
