#pragma once
// Fits the columns of a list into the width of its view, so that no column lies beyond the right
// edge: each column takes the width it wants; when they do not all fit, the columns that want more
// than their least width give up room in proportion to what they want beyond it (never below
// it), and a title that no longer fits its column carries its whole text as tooltip. The
// stretching column takes what is left.

#include <vector>

class QHeaderView;

// desired and least: one width per column (the stretching column's desired width is the least
// it should keep); available: the width of the view's viewport.
void FitColumns(QHeaderView* header, const std::vector<int>& desired, const std::vector<int>& least,
                int stretchColumn, int available);
