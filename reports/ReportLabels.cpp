/*
 * Parses a tab-separated label table into one list of rows per writer. The constructor does all
 * the filling, and lookups then only read. A label's number is its position among its writer's
 * accepted rows, so their order in the data matters.
 */
#include "reports/ReportLabels.h"

#include <QFile>
#include <QStringList>

namespace {

// Indexed by Writer, so the order must match the enum; the index found also picks the row list.
constexpr const char* kWriterPrefixes[ReportLabels::kWriterCount] = {"pdf.", "html.", "xml."};

} // namespace

const ReportLabels& ReportLabels::instance()
{
    static const ReportLabels labels = [] {
        QFile f(QStringLiteral(":/reports/labels.tsv"));
        return ReportLabels(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }();
    return labels;
}

ReportLabels::ReportLabels(const QByteArray& tsv)
{
    int lineNo = 0;
    for (QByteArray line : tsv.split('\n')) {
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The texts are taken as they stand: a space at either end belongs to the label.
        const QList<QByteArray> fields = line.split('\t');
        int writer = 0;
        while (writer < kWriterCount && !fields.front().startsWith(kWriterPrefixes[writer]))
            ++writer;
        // A good row has 8 fields, the name and 7 texts. A rejected row takes no number, so the
        // writer's later rows move up by one.
        if (fields.size() != 1 + kLanguageCount || writer == kWriterCount) {
            m_errors << QStringLiteral("line %1: %2").arg(lineNo).arg(QString::fromUtf8(fields.front()));
            continue;
        }
        Row row;
        row.name = QString::fromUtf8(fields.front().mid(qstrlen(kWriterPrefixes[writer])));
        for (int i = 0; i < kLanguageCount; ++i)
            row.texts[i] = QString::fromUtf8(fields[1 + i]);
        m_rows[writer].push_back(std::move(row));
    }
}

QString ReportLabels::text(Writer writer, int row, int language) const
{
    if (row < 0 || row >= count(writer) || language < 0 || language >= kLanguageCount)
        return QString();
    return m_rows[writer][row].texts[language];
}

QString ReportLabels::name(Writer writer, int row) const
{
    return row >= 0 && row < count(writer) ? m_rows[writer][row].name : QString();
}
