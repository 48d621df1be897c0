#include "ui/DialogKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QRadioButton>

namespace DialogKeys {

bool filterKey(QDialog* dialog, QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only the dialog's own window: the open list of a drop-down still takes Return and Escape.
    if (!widget || (widget != dialog && !dialog->isAncestorOf(widget)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    if (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter)
        return false;
    event->accept();
    if (type != QEvent::KeyPress || key->isAutoRepeat())
        return true;
    if (k == Qt::Key_Escape) {
        dialog->reject();
        return true;
    }
    // Return presses the focused push button; a check box or radio button is ticked with Space.
    auto* button = qobject_cast<QAbstractButton*>(widget->window()->focusWidget() == widget ? widget : nullptr);
    if (button && button->isEnabled() && button->isVisible() && !qobject_cast<QCheckBox*>(button)
        && !qobject_cast<QRadioButton*>(button))
        button->click();
    return true;
}

} // namespace DialogKeys
