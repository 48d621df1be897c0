#include "app/Texts.h"

#include "app/StringIds.h"
#include "app/StringTable.h"

#include <charconv>

namespace {

struct AlgorithmText
{
    int stringId;
    int writePasses;
};

// Index order is the order of the settings list. The pass count is what the overwrite really
// writes, so the user is never told about a pass that does not happen: HMG IS5 writes 00, FF
// and a random pass, NIST 800-88 Clear writes the three DoD 5220.22-M passes.
constexpr AlgorithmText kAlgorithms[] = {
    {ids::kAlgoZeroes, 1},
    {ids::kAlgoPseudoRandom, 1},
    {ids::kAlgoDod522022M, 3},
    {ids::kAlgoPseudoRandomZeroes, 2},
    {ids::kAlgoRandomRandomZero, 6},
    {ids::kAlgoDod522022MEce, 7},
    {ids::kAlgoDod520028Std, 7},
    {ids::kAlgoGostR5073995, 2},
    {ids::kAlgoSchneier, 7},
    {ids::kAlgoVsitr, 7},
    {ids::kAlgoGutmann, 35},
    {ids::kAlgoArmyAr38019, 3},
    {ids::kAlgoNato, 7},
    {ids::kAlgoAfssi5020, 3},
    {ids::kAlgoPfitzner, 33},
    {ids::kAlgoRcmpTssitOps2, 4},
    {ids::kAlgoHmgIs5, 3},
    {ids::kAlgoNist80088Clear, 3},
};
constexpr int kAlgorithmCount = int(sizeof kAlgorithms / sizeof kAlgorithms[0]);

constexpr int kVerificationIds[] = {ids::kNoVerification, ids::kRandomVerification, ids::kTotalVerification};

// "%.2f" exactly as the C formatter in the "C" locale: correctly rounded, '.' as the decimal
// point whatever the user's locale says (std::snprintf would follow LC_NUMERIC).
QString fixed2(double v, const char* unit)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return QString::fromLatin1(buf, int(r.ptr - buf)) + QLatin1Char(' ') + QLatin1String(unit);
}

} // namespace

QString FormatSize(int64_t bytes)
{
    const int64_t k = bytes / 1024;
    if (k >= (int64_t(1) << 30))
        return fixed2(double(float(k) * 0x1p-30f), "TB");
    const float v = float(bytes);
    if (bytes / (int64_t(1) << 30) != 0)
        return fixed2(double(v * 0x1p-30f), "GB");
    if (bytes / (int64_t(1) << 20) != 0)
        return fixed2(double(v * 0x1p-20f), "MB");
    if (k != 0)
        return fixed2(double(v * 0x1p-10f), "KB");
    return fixed2(double(v), "bytes");
}

QString GetAlgorithmName(int index)
{
    if (index < 0 || index >= kAlgorithmCount)
        return QString();
    return LoadStringDefault(kAlgorithms[index].stringId);
}

QString GetAlgorithmName(int index, int language)
{
    if (index < 0 || index >= kAlgorithmCount)
        return QString();
    return StringTable::instance().text(language, kAlgorithms[index].stringId);
}

int GetWritePassCount(int index)
{
    if (index < 0 || index >= kAlgorithmCount)
        return 0;
    return kAlgorithms[index].writePasses;
}

QString GetWritePassesText(int index)
{
    const int count = GetWritePassCount(index);
    const QString countText = count > 0 ? QString::number(count) : QString();
    return countText + QLatin1Char(' ') + LoadStringDefault(count == 1 ? ids::kWritePass : ids::kWritePasses);
}

QString GetWritePassesText(int index, int language)
{
    const int count = GetWritePassCount(index);
    const QString countText = count > 0 ? QString::number(count) : QString();
    return countText + QLatin1Char(' ')
           + StringTable::instance().text(language, count == 1 ? ids::kWritePass : ids::kWritePasses);
}

QString GetVerificationName(int index)
{
    if (index < 0 || index > 2)
        return QString();
    return LoadStringDefault(kVerificationIds[index]);
}

QString GetVerificationName(int index, int language)
{
    if (index < 0 || index > 2)
        return QString();
    return StringTable::instance().text(language, kVerificationIds[index]);
}
