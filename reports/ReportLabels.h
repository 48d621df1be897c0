#pragma once
// The labels and section names of the report writers in the seven report languages, kept as
// data in one table (the resource ":/reports/labels.tsv") that the PDF, HTML and XML writers
// read. Each writer numbers its labels in the order of its rows there.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class ReportLabels
{
public:
    static constexpr int kLanguageCount = 7;   // English, German, French, Japanese, Spanish,
                                               // Italian, Dutch
    enum Writer { Pdf, Html, Xml, kWriterCount };
    using Texts = std::array<QString, kLanguageCount>;

    // The built-in table, read once.
    static const ReportLabels& instance();

    // A table from the text of a labels file: "<writer>.<name>" and the seven texts, one tab
    // between each; lines that start with '#' and blank lines are skipped. A row with another
    // number of fields or an unknown writer is left out and named in errors().
    explicit ReportLabels(const QByteArray& tsv);

    // The label in the writer's row in the language; empty for a row or language it has not.
    QString text(Writer writer, int row, int language) const;
    int count(Writer writer) const { return int(m_rows[writer].size()); }
    QString name(Writer writer, int row) const;
    const QStringList& errors() const { return m_errors; }

private:
    struct Row
    {
        QString name;
        Texts texts;
    };
    std::array<std::vector<Row>, kWriterCount> m_rows;
    QStringList m_errors;
};
