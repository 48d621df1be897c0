#pragma once
// The keys of a dialog of ours, as DialogKeys describes them, for every control of it: while the
// dialog shows, an application-wide filter hands each key event to DialogKeys first (keys reach
// the focused child, or a control a page creates later, before the dialog). Made with the
// dialog as its parent, it needs nothing else from it.

#include <QObject>

class QDialog;

class DialogKeyFilter : public QObject
{
public:
    explicit DialogKeyFilter(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* m_dialog;
};
