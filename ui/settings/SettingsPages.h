#pragma once
// The pages of the settings dialog that come from this folder and ui/settings' neighbours, and
// the openers the main window and the files page use.

#include <functional>

class QWidget;

// The search page (page 6); it writes theApp().m_strSearchFolder and m_strSearchPattern.
int RunSearchPage(QWidget* parent);
// The cloud page (page 11); onCloudState hears 1 or 0 whenever the page changes the connection.
int RunCloudPage(QWidget* parent, const std::function<void(int)>& onCloudState);
// Registers the search, schedule, automation-offer, database and cloud pages with the settings
// dialog and makes the files page's search link run the search page. Calling it again changes
// nothing.
void InstallSettingsPages();
