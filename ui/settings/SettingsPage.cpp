/*
 * Parents each page to its dialog, which then owns it.
 */
#include "ui/settings/SettingsPage.h"

#include "ui/settings/CVFESubDlg.h"

SettingsPage::SettingsPage(CVFESubDlg& dialog)
    : QWidget(&dialog)
    , m_dialog(dialog)
{
}
