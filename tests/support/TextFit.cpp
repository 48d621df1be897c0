/*
 * Compares the size a text needs with the room its control has, and describes each misfit in a
 * line with both pixel numbers. cutTexts walks root and its descendants, leaves out those not on
 * the screen and passes each remaining one to the check for its kind; the checks share only the
 * list they append to. The numbers come from the widgets' current geometry, so the layout has to
 * be done before the call. Widgets of other kinds are passed over silently, so an empty list
 * speaks only for the kinds handled here.
 */
#include "support/TextFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

namespace testsupport {

namespace {

// Falls back to the class name, such as "QLabel", so that a widget without an object name can
// still be found from the message.
QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool onScreen(QWidget* w, QWidget* root)
{
    // Asks about visibility relative to root, so the answer does not depend on root itself being
    // shown.
    if (!w->isVisibleTo(root))
        return false;
    // Rows scrolled out of a page are not on the screen.
    return root->rect().intersects(QRect(w->mapTo(root, QPoint(0, 0)), w->size()));
}

void checkLabel(QLabel* label, QStringList& cut)
{
    const QString text = label->text();
    // A label showing a pixmap has no text to measure.
    if (text.isEmpty() || !label->pixmap().isNull())
        return;
    const QFontMetrics fm(label->font());
    const QRect box = label->contentsRect();
    if (label->wordWrap()) {
        // The height the wrapped text needs at the present width: if that is 48 px and the label
        // has 32, the last lines are cut. Width is not checked, since wrapping adapts to it.
        if (label->heightForWidth(label->width()) > label->height())
            cut << QStringLiteral("%1 \"%2\" needs %3 px height, has %4")
                       .arg(nameOf(label), text)
                       .arg(label->heightForWidth(label->width()))
                       .arg(label->height());
        return;
    }
    int widest = 0;
    int high = 0;
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        // Font metrics would count the markup as letters, so the size hint is used, less the frame
        // and margins it includes. With a hint of 120, a label 100 wide and a content box of 96,
        // the text needs 120 - 4 = 116 px and is reported.
        widest = label->sizeHint().width() - (label->width() - box.width());
        high = label->sizeHint().height() - (label->height() - box.height());
    } else {
        // Plain text needs its widest line and one line spacing per line: a text with one line
        // break at a spacing of 17 px needs 34 px in height.
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line));
        high = (int(text.count(QLatin1Char('\n'))) + 1) * fm.lineSpacing();
    }
    // Two pixels too little in height are tolerated, none in width: for 34 px needed, a box of 32
    // passes and one of 31 is reported.
    if (widest > box.width() || high > box.height() + 2)
        cut << QStringLiteral("%1 \"%2\" needs %3x%4 px, has %5x%6")
                   .arg(nameOf(label), text)
                   .arg(widest)
                   .arg(high)
                   .arg(box.width())
                   .arg(box.height());
}

void checkButton(QAbstractButton* button, QStringList& cut)
{
    const QString text = button->text();
    if (text.isEmpty())
        return;
    const QFontMetrics fm(button->font());
    // The ampersand marks the shortcut letter and is not drawn, so "&Save" is measured as "Save".
    // The 8 px leave some room around the text.
    int needed = fm.horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + 8;
    // This replaces the figure above instead of adding to it: a text of 100 px with an indicator
    // of 16 and a spacing of 6 needs 122 px. The metrics come from the button's own style, so the
    // result follows the style in use.
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        // The indicator and its spacing come before the text.
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        needed = fm.horizontalAdvance(QString(text).remove(QLatin1Char('&')))
                 + button->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                                nullptr, button)
                 + button->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                                nullptr, button);
    }
    if (needed > button->width())
        cut << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(nameOf(button), text).arg(needed).arg(button->width());
}

// Only the current text counts, not the other entries of the list. The style's scroll bar width
// stands in for the arrow: a text of 80 px with a width of 14 needs 80 + 14 + 8 = 102 px.
void checkCombo(QComboBox* combo, QStringList& cut)
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    // The text, the arrow and the frame.
    const int needed = QFontMetrics(combo->font()).horizontalAdvance(text)
                       + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo) + 8;
    if (needed > combo->width())
        cut << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(nameOf(combo), text).arg(needed).arg(combo->width());
}

void checkHeader(QHeaderView* header, QStringList& cut, const QString& owner)
{
    if (!header || header->isHidden() || header->orientation() != Qt::Horizontal)
        return;
    QAbstractItemModel* model = header->model();
    if (!model)
        return;
    // c is the logical index, which the model and the section calls below share, so a column the
    // user has moved is still compared with its own title.
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.isEmpty() || !model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty())
            continue;
        // On the screen: a section out of the view is as cut as a short one.
        const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
        // The right edge is counted from the view's left edge, so it changes with sideways
        // scrolling. One pixel over is tolerated: 301 in a view of 300 passes, 302 is reported. A
        // column beyond the view gets this message only; its title width is not looked at.
        if (right > header->viewport()->width() + 1)
            cut << QStringLiteral("%1 column \"%2\" lies beyond the view (%3 of %4 px)")
                       .arg(owner, title).arg(right).arg(header->viewport()->width());
        else if (header->sectionSizeHint(c) > header->sectionSize(c))
            cut << QStringLiteral("%1 title \"%2\" needs %3 px, has %4")
                       .arg(owner, title)
                       .arg(header->sectionSizeHint(c))
                       .arg(header->sectionSize(c));
    }
}

void checkCells(QAbstractItemView* view, QHeaderView* header, QStringList& cut, const QString& owner)
{
    QAbstractItemModel* model = view->model();
    if (!model || !header)
        return;
    // At most 50 rows directly below the root index are read, which bounds the work on a long
    // list. Rows nested under a tree's items are not among them.
    const int rows = std::min(model->rowCount(view->rootIndex()), 50);
    for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
        if (header->isSectionHidden(c))
            continue;
        // The column that takes the rest of the width is where long paths are shortened.
        const bool stretches = header->sectionResizeMode(c) == QHeaderView::Stretch
                               || (header->stretchLastSection() && c == header->count() - 1);
        if (stretches)
            continue;
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, c, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty() || !index.data(Qt::ToolTipRole).toString().isEmpty())
                continue;
            const QRect cell = view->visualRect(index);
            // A cell scrolled out of the view, or without a place in it, cannot be seen cut.
            if (!cell.isValid() || !view->viewport()->rect().intersects(cell))
                continue;
            // The hint comes from the item delegate and includes its margins and an icon, so it is
            // larger than the bare text width.
            const int needed = view->sizeHintForIndex(index).width();
            if (needed > header->sectionSize(c))
                cut << QStringLiteral("%1 cell \"%2\" needs %3 px, has %4")
                           .arg(owner, text).arg(needed).arg(header->sectionSize(c));
        }
    }
}

} // namespace

QStringList cutTexts(QWidget* root)
{
    QStringList cut;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns descendants only. Adding root lets a single control be passed in and
    // checked itself; it also skips the on-screen test below.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w != root && !onScreen(w, root))
            continue;
        // Check boxes and radio buttons are abstract buttons and take that branch. A header view
        // is neither a tree nor a table view, so it is checked only through the view that owns it.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            checkLabel(label, cut);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            checkButton(button, cut);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            checkCombo(combo, cut);
        } else if (auto* tree = qobject_cast<QTreeView*>(w)) {
            checkHeader(tree->header(), cut, nameOf(tree));
            checkCells(tree, tree->header(), cut, nameOf(tree));
        } else if (auto* table = qobject_cast<QTableView*>(w)) {
            checkHeader(table->horizontalHeader(), cut, nameOf(table));
            checkCells(table, table->horizontalHeader(), cut, nameOf(table));
        }
    }
    return cut;
}

} // namespace testsupport
