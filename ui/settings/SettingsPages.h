#pragma once
// Runs the search and cloud pages modally, each in a dialog of its own with the page's title;
// the dialog ends with the page's result, or 2 when it is closed.

#include <functional>

class QWidget;

// The search page; the page writes theApp().m_strSearchFolder and m_strSearchPattern.
int RunSearchPage(QWidget* parent);
// The cloud page; onCloudState hears 1 or 0 whenever the page changes the connection.
int RunCloudPage(QWidget* parent, const std::function<void(int)>& onCloudState);
// Makes the files page's search link run the search page.
void InstallSettingsPages();
