#include "app/Texts.h"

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
    {133, 1}, {134, 1}, {137, 3}, {135, 2}, {136, 6},  {138, 7}, {139, 7},  {140, 2}, {141, 7},
    {142, 7}, {143, 35}, {144, 3}, {145, 7}, {146, 3}, {147, 33}, {148, 4}, {149, 3}, {947, 3},
};
constexpr int kAlgorithmCount = int(sizeof kAlgorithms / sizeof kAlgorithms[0]);

constexpr int kVerificationIds[] = {151, 152, 153};

constexpr int kWritePassId = 432;
constexpr int kWritePassesId = 433;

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
    return countText + QLatin1Char(' ') + LoadStringDefault(count == 1 ? kWritePassId : kWritePassesId);
}

QString GetVerificationName(int index)
{
    if (index < 0 || index > 2)
        return QString();
    return LoadStringDefault(kVerificationIds[index]);
}
