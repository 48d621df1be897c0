#pragma once
// One page of the settings dialog (CVFESubDlg). The dialog draws the frame every page shares
// (border, title, icon, close button, the separator under the title) and gives the page the area
// below it; the page builds its own controls with Qt layouts.
//
// A page ends the dialog through dialog().done(result) with one of CVFESubDlg's results, and may
// replace itself with another page in the same run through dialog().switchPage(number).

#include <QSize>
#include <QString>
#include <QWidget>

class CVFESubDlg;

class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPage(CVFESubDlg& dialog);

    // The text of the frame's title (in the UI language).
    virtual QString title() const = 0;
    // Size of the whole dialog for this page at 100 % scale; a minimum, layouts may grow it so
    // that longer translations fit.
    virtual QSize dialogSize() const = 0;
    // Whether the frame shows its icon next to the title.
    virtual bool showsIcon() const { return true; }

    CVFESubDlg& dialog() const { return m_dialog; }

private:
    CVFESubDlg& m_dialog;
};
