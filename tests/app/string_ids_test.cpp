#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// English is the table every other language falls back to, so a name must reach its text there.
TEST(StringIds, NamesLeadToTheirEnglishTexts)
{
    const struct
    {
        int id;
        const char* english;
    } cases[] = {
        {ids::kAppTitle, "Vantrell File Eraser"},
        {ids::kErasingFailed, "Erasing failed"},
        {ids::kErasingSuccessful, "Erasing successful"},
        {ids::kFailed, "Failed"},
        {ids::kCompleted, "Completed"},
        {ids::kAborted, "Aborted"},
        {ids::kFileName, "File Name"},
        {ids::kAlgoGutmann, "Peter Gutmann (35 passes)"},
        {ids::kProtectedMountRoot, "Protected: it is the root of a mounted volume."},
        {ids::kFileTooLarge, "it is larger than %1 MiB"},
        {ids::kReasonNotInPlace,
         "The data could not be overwritten in place (copy-on-write or shared blocks)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringTable::instance().text(0, c.id).toStdString(), c.english) << c.id;
}

// The header the build generated names only ids that the program's own English table (the one
// built into it) holds.
TEST(StringIds, EveryNameOfTheHeaderHasAnEnglishText)
{
    QFile header(QStringLiteral(VANTRELL_BINARY_DIR "/generated/app/StringIds.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly)) << header.fileName().toStdString();
    static const QRegularExpression entry(QStringLiteral("inline constexpr int (k\\w+) = (\\d+);"));
    int names = 0;
    for (const QRegularExpressionMatch& m : entry.globalMatch(QString::fromUtf8(header.readAll()))) {
        ++names;
        const int id = m.captured(2).toInt();
        EXPECT_TRUE(StringTable::instance().contains(0, id)) << m.captured(1).toStdString() << " = " << id;
        EXPECT_FALSE(StringTable::instance().text(0, id).isEmpty()) << m.captured(1).toStdString();
    }
    EXPECT_GE(names, 200);
}

} // namespace
