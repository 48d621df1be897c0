// Registry trace erasure on a scratch hive: the three job forms, what is reported, what is left.

#include "engine/RegistryTraceEraser.h"
#include "platform/Registry.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>

namespace reg = platform::registry;

namespace {

using Recorder = testsupport::RecordingReporter;

constexpr uint32_t kHkcu = RegistryTraceEraser::kHkeyCurrentUser;
const QString kKey = QStringLiteral("Software\\Trace");

class RegistryTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reg::resetForTests();
        run.llTotalBytes = 12345;
        run.llBytesDone = 77;
    }
    void TearDown() override { reg::resetForTests(); }
    void put(const QString& key, const QString& name, const QString& data)
    {
        ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, key, reg::Value::fromString(name, data)),
                  reg::Success);
    }
    QString hiveText()
    {
        QFile f(reg::hiveFile(reg::Root::CurrentUser));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2),
                                  (b.size() - 2) / 2);
    }

    testsupport::ScratchHome home;
    Recorder rec;
    RunState run;
    std::atomic<int> stop{0};
};

TEST_F(RegistryTraceTest, BlankingKeepsTheValueAsOneBlank)
{
    put(kKey, QStringLiteral("Last"), QStringLiteral("secret-last"));
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\Last\\#"));
    const auto v = reg::queryValue(reg::Root::CurrentUser, kKey, QStringLiteral("Last"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, reg::Type::Sz);
    EXPECT_EQ(v->toString(), QStringLiteral(" "));
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].path, kKey + QStringLiteral("\\Last"));
    EXPECT_EQ(rec.lines()[0].first, 0);
    EXPECT_EQ(rec.lines()[0].second, 77);
    EXPECT_EQ(rec.lines()[0].status, QStringLiteral("Successful"));
    EXPECT_EQ(run.llItemsDone, 1);
    EXPECT_FALSE(hiveText().contains(QStringLiteral("secret-last")));
    EXPECT_TRUE(rec.log().isEmpty());
}

TEST_F(RegistryTraceTest, NamesMatchExactlyIncludingCase)
{
    struct Case { const char* job; bool removed; };
    const Case cases[] = {{"\\mru", false}, {"\\MRU\\#", false}, {"\\Mru", true}};
    for (const Case& c : cases) {
        reg::resetForTests();
        put(kKey, QStringLiteral("Mru"), QStringLiteral("doc"));
        Recorder r;
        RegistryTraceEraser eraser(r, run, stop);
        eraser.EraseRegistryTraces(kHkcu, kKey + QLatin1String(c.job));
        const auto v = reg::queryValue(reg::Root::CurrentUser, kKey, QStringLiteral("Mru"));
        EXPECT_EQ(!v.has_value(), c.removed) << c.job;
        EXPECT_EQ(r.lines().size(), c.removed ? 1u : 0u) << c.job;
        reg::deleteKeyTree(reg::Root::CurrentUser, kKey);
    }
}

TEST_F(RegistryTraceTest, KeyTreeGoesDeepestFirstWithALinePerValueAndKey)
{
    put(kKey, QStringLiteral("A"), QStringLiteral("1"));
    put(kKey, QStringLiteral("B"), QStringLiteral("2"));
    put(kKey, QStringLiteral("C"), QStringLiteral("3"));
    put(kKey + QStringLiteral("\\Sub\\Inner"), QStringLiteral("Deep"), QStringLiteral("secret-deep"));
    put(QStringLiteral("Software\\Keep"), QStringLiteral("K"), QStringLiteral("keep"));
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\*"));

    EXPECT_FALSE(reg::keyExists(reg::Root::CurrentUser, kKey));
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, QStringLiteral("Software\\Keep")));
    std::vector<QString> paths;
    for (const auto& l : rec.lines())
        paths.push_back(l.path);
    // A key without subkeys goes at once with its values: one key line for Inner.
    const std::vector<QString> expected = {
        kKey + QStringLiteral("\\Sub\\Inner"),
        kKey + QStringLiteral("\\Sub"),
        kKey + QStringLiteral("\\A"), kKey + QStringLiteral("\\B"), kKey + QStringLiteral("\\C"),
        kKey};
    EXPECT_EQ(paths, expected);
    // Key lines carry the run total, value lines 0.
    EXPECT_EQ(rec.lines().back().first, 12345);
    EXPECT_EQ(rec.lines()[2].first, 0);
    EXPECT_EQ(run.llItemsDone, 6);
    EXPECT_FALSE(hiveText().contains(QStringLiteral("secret-deep")));
}

TEST_F(RegistryTraceTest, MissingKeyOrUnknownRootDoesNothing)
{
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Nope\\*"));
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Nope\\Value"));
    put(kKey, QStringLiteral("V"), QStringLiteral("x"));
    eraser.EraseRegistryTraces(0x80000003u, kKey + QStringLiteral("\\V"));
    EXPECT_TRUE(rec.lines().empty());
    EXPECT_EQ(run.llItemsDone, 0);
    EXPECT_TRUE(reg::queryValue(reg::Root::CurrentUser, kKey, QStringLiteral("V")));
}

TEST_F(RegistryTraceTest, PathWithoutBackslashNamesAValueOfTheRoot)
{
    put(QString(), QStringLiteral("TopValue"), QStringLiteral("x"));
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("TopValue"));
    EXPECT_FALSE(reg::queryValue(reg::Root::CurrentUser, QString(), QStringLiteral("TopValue")));
    EXPECT_EQ(rec.lines().size(), 1u);
}

TEST_F(RegistryTraceTest, StopEndsTheSubkeyLoopButTheKeyValuesStillGo)
{
    put(kKey + QStringLiteral("\\S1"), QStringLiteral("x"), QStringLiteral("1"));
    put(kKey, QStringLiteral("V"), QStringLiteral("v"));
    stop.store(1);
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\*"));
    // Subkeys are left, so the key itself cannot go; a stopped value enumeration deletes none.
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, kKey + QStringLiteral("\\S1")));
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, kKey));
}

TEST_F(RegistryTraceTest, ThousandsOfValuesGoInWellUnderASecond)
{
    // A key of 2,000 values with a subkey of its own, next to one that stays.
    constexpr int kValues = 2000;
    reg::Batch fill;
    for (int i = 0; i < kValues; ++i)
        fill.setValue(kKey, reg::Value::fromString(QStringLiteral("mru %1").arg(i),
                                                  QStringLiteral("secret-%1").arg(i)));
    fill.setValue(kKey + QStringLiteral("\\Sub"),
                  reg::Value::fromString(QStringLiteral("s"), QStringLiteral("secret-sub")));
    fill.setValue(QStringLiteral("Software\\Keep"),
                  reg::Value::fromString(QStringLiteral("K"), QStringLiteral("keep")));
    ASSERT_EQ(reg::commit(reg::Root::CurrentUser, fill), reg::Success);

    const auto t0 = std::chrono::steady_clock::now();
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\*"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 1.0);

    // A line per value, one for the subkey and one for the key, the key last.
    ASSERT_EQ(int(rec.lines().size()), kValues + 2);
    EXPECT_EQ(run.llItemsDone, kValues + 2);
    EXPECT_EQ(rec.lines().front().path, kKey + QStringLiteral("\\Sub"));
    EXPECT_EQ(rec.lines()[1].path, kKey + QStringLiteral("\\mru 0"));
    EXPECT_EQ(rec.lines().back().path, kKey);
    reg::resetForTests();   // what the file holds
    EXPECT_FALSE(reg::keyExists(reg::Root::CurrentUser, kKey));
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, QStringLiteral("Software\\Keep")));
    EXPECT_FALSE(hiveText().contains(QStringLiteral("secret-")));
}

} // namespace
