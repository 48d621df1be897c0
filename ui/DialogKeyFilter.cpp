#include "ui/DialogKeyFilter.h"

#include "ui/DialogKeys.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

DialogKeyFilter::DialogKeyFilter(QDialog* dialog) : QObject(dialog), m_dialog(dialog)
{
    // On the dialog itself: its showing and hiding, and the keys that reach it while it is hidden.
    dialog->installEventFilter(this);
}

bool DialogKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dialog) {
        if (event->type() == QEvent::Show)
            qApp->installEventFilter(this);
        else if (event->type() == QEvent::Hide)
            qApp->removeEventFilter(this);
    }
    return DialogKeys::filterKey(m_dialog, watched, event);
}
