/*
 * Works out the widths in a copy of the wanted ones, takes a shortage out of the columns that do
 * not stretch, and only then writes sections to the header. The tooltips come last because they
 * compare each title with its final width.
 */
#include "ui/ColumnFit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <algorithm>
#include <numeric>

void FitColumns(QHeaderView* header, const std::vector<int>& desired, const std::vector<int>& least,
                int stretchColumn, int available)
{
    // The shortest of the three bounds every index below; header sections beyond it are left
    // alone.
    const int count = std::min({int(desired.size()), int(least.size()), header->count()});
    std::vector<int> widths(desired.begin(), desired.begin() + count);
    // A stretching last section never gets narrower than the header's default section size.
    if (stretchColumn == count - 1 && header->stretchLastSection())
        widths[size_t(stretchColumn)] = std::max(widths[size_t(stretchColumn)], header->defaultSectionSize());
    const int need = std::accumulate(widths.begin(), widths.end(), 0);
    if (need > available) {
        int room = 0;
        for (int c = 0; c < count; ++c)
            if (c != stretchColumn)
                room += std::max(0, desired[size_t(c)] - least[size_t(c)]);
        const int excess = need - available;
        for (int c = 0; c < count && room > 0; ++c) {
            if (c == stretchColumn)
                continue;
            const int spare = std::max(0, desired[size_t(c)] - least[size_t(c)]);
            // Rounded up so that the shares cover the excess. Wanted 200, 150 and a stretching
            // 100, least 100 for the first two, 380 available: excess 70, room 150, so they give
            // 47 and 24 and the last gets 101. The 64-bit product cannot overflow.
            const int give = std::min(spare, int((int64_t(excess) * spare + room - 1) / room));
            widths[size_t(c)] -= give;
        }
    }
    int others = 0;
    for (int c = 0; c < count; ++c) {
        if (c == stretchColumn)
            continue;
        header->resizeSection(c, widths[size_t(c)]);
        others += widths[size_t(c)];
    }
    // Kept for the title check only; no resizeSection call is made for this column.
    if (stretchColumn >= 0 && stretchColumn < count)
        widths[size_t(stretchColumn)] = std::max(header->minimumSectionSize(), available - others);
    // A title shortened by its column can still be read whole.
    QAbstractItemModel* model = header->model();
    if (!model)
        return;
    for (int c = 0; c < count; ++c) {
        const bool cut = header->sectionSizeHint(c) > widths[size_t(c)];
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // The empty text removes a tooltip left by an earlier, narrower fit.
        model->setHeaderData(c, Qt::Horizontal, cut ? QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString(),
                             Qt::ToolTipRole);
    }
}
