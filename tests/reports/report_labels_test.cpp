// The report labels table: the built-in one holds every writer's labels in all seven languages,
// and the reader takes texts as they stand (spaces at either end are part of a label) and names
// the rows it cannot read.

#include "reports/ReportLabels.h"

#include <gtest/gtest.h>

TEST(ReportLabels, BuiltInTableHoldsEveryLabelInSevenLanguages)
{
    const ReportLabels& labels = ReportLabels::instance();
    EXPECT_TRUE(labels.errors().isEmpty()) << labels.errors().join(u'\n').toStdString();
    // As many rows as each writer has labels.
    EXPECT_EQ(labels.count(ReportLabels::Pdf), 39);
    EXPECT_EQ(labels.count(ReportLabels::Html), 32);
    EXPECT_EQ(labels.count(ReportLabels::Xml), 31);
    for (int w = 0; w < ReportLabels::kWriterCount; ++w)
        for (int row = 0; row < labels.count(ReportLabels::Writer(w)); ++row)
            for (int lang = 0; lang < ReportLabels::kLanguageCount; ++lang)
                EXPECT_FALSE(labels.text(ReportLabels::Writer(w), row, lang).isEmpty())
                    << w << " " << labels.name(ReportLabels::Writer(w), row).toStdString() << " " << lang;
    // The first and last rows of each writer, where a shifted row would show.
    EXPECT_EQ(labels.name(ReportLabels::Pdf, 0), QStringLiteral("ProcessStatus"));
    EXPECT_EQ(labels.name(ReportLabels::Pdf, 38), QStringLiteral("DetailTitle"));
    EXPECT_EQ(labels.name(ReportLabels::Html, 31), QStringLiteral("Footer2"));
    EXPECT_EQ(labels.name(ReportLabels::Xml, 30), QStringLiteral("FileName"));
    EXPECT_EQ(labels.text(ReportLabels::Html, 2, 0), QStringLiteral(" Scheduled"));
    EXPECT_EQ(labels.text(ReportLabels::Xml, 3, 3), QStringLiteral("レポート ID:"));
}

TEST(ReportLabels, ReaderKeepsSpacesAndNamesBadRows)
{
    const ReportLabels labels(QByteArrayLiteral(
        "# comment\r\n"
        "\n"
        "html.Heading\t A \tB\tC\tD\tE\tF\tG \r\n"
        "xml.Short\tonly\ttwo\n"
        "csv.Other\t1\t2\t3\t4\t5\t6\t7\n"));
    ASSERT_EQ(labels.count(ReportLabels::Html), 1);
    EXPECT_EQ(labels.text(ReportLabels::Html, 0, 0), QStringLiteral(" A "));
    EXPECT_EQ(labels.text(ReportLabels::Html, 0, 6), QStringLiteral("G "));
    EXPECT_EQ(labels.name(ReportLabels::Html, 0), QStringLiteral("Heading"));
    EXPECT_EQ(labels.count(ReportLabels::Xml), 0);
    EXPECT_EQ(labels.errors().size(), 2);
    // Outside the table: empty, never another row's text.
    EXPECT_TRUE(labels.text(ReportLabels::Html, 1, 0).isEmpty());
    EXPECT_TRUE(labels.text(ReportLabels::Html, 0, 7).isEmpty());
    EXPECT_TRUE(labels.text(ReportLabels::Pdf, 0, 0).isEmpty());
}
