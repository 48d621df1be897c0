#pragma once
// The texts of a window that do not fit their control, as a person would see them cut: a label or
// button narrower than its text, a wrapped label shorter than its lines, a check box or radio
// button whose text runs past it, a combo box narrower than its current text, and a header title
// or a cell of a list or table narrower than its text (unless the control shows the whole text
// as a tooltip, or the column is the one that stretches to take long paths). Only what lies
// inside root's visible area counts.

#include <QStringList>

class QWidget;

namespace testsupport {

QStringList cutTexts(QWidget* root);

} // namespace testsupport
