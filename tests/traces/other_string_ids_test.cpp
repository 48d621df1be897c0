// Every string id the trace catalogue names (the ids in every data file under res/traces, the
// category names of the builder and the names of the system traces) has a text in all seven
// string tables, read as the files hold them: a language that lacks one would show English.
// Texts whose trailing blanks are part of the name keep them.
#include "traces/CSystemTraces.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceCatalogueData.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

namespace {

const char* const kLanguages[] = {"en", "de", "fr", "ja", "es", "it", "nl"};

// The table of one language exactly as the file holds it.
QHash<int, QString> readTable(const char* language)
{
    QHash<int, QString> table;
    QFile f(QStringLiteral(":/strings/%1.tsv").arg(QLatin1String(language)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << language;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int tab = line.indexOf('\t');
        bool ok = false;
        const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        if (ok)
            table.insert(id, QString::fromUtf8(line.mid(tab + 1)));
    }
    return table;
}

std::set<int> catalogueStringIds()
{
    std::set<int> ids;
    const QStringList files = TraceCatalogueData::builtInFiles();
    EXPECT_GE(files.size(), 2);
    const QRegularExpression field(QStringLiteral("(?:^|\\t)id:(\\d+):"));
    for (const QString& name : files) {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.startsWith('#'))
                continue;
            for (auto it = field.globalMatch(line); it.hasNext();)
                ids.insert(it.next().captured(1).toInt());
        }
    }
    for (int id : TraceCatalogue::CategoryNameIds())
        ids.insert(id);
    for (int id : CSystemTraces::NameIds())
        ids.insert(id);
    return ids;
}

TEST(CatalogueStringIds, EveryIdHasATextInEveryLanguage)
{
    const std::set<int> ids = catalogueStringIds();
    // The data files of this scanner alone name well over a hundred.
    ASSERT_GT(ids.size(), 100u);
    for (const char* language : kLanguages) {
        const QHash<int, QString> table = readTable(language);
        for (int id : ids) {
            ASSERT_TRUE(table.contains(id)) << "id " << id << " has no text in " << language;
            EXPECT_FALSE(table.value(id).trimmed().isEmpty()) << "id " << id << " is blank in " << language;
            EXPECT_FALSE(table.value(id).endsWith('\r')) << "id " << id << " in " << language;
        }
    }
}

TEST(CatalogueStringIds, NamesKeepTheirTrailingBlanks)
{
    struct Case
    {
        const char* language;
        int id;
        const char* text;
    } cases[] = {
        {"en", 12188, "Download Folder "},
        {"de", 12188, "Herunterladen von Ordnern  "},
        {"de", 12079, "Datenbank "},
        {"fr", 12079, "Base de données  "},
        {"es", 12079, "Base de datos  "},
        {"it", 12079, "Database  "},
        {"en", 11123, "System History "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTable(c.language).value(c.id), QString::fromUtf8(c.text)) << c.language << " " << c.id;
}

} // namespace
