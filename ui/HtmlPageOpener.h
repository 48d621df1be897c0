#pragma once
// Shows a local HTML page (a report preview, the shipped help) in the desktop's browser through
// xdg-open. When no browser starts (no xdg-open, no browser, or one that refuses to run, as some
// do for root), the page is shown in a window of the program instead, under a line that says so.

#include <QString>

class QWidget;

namespace HtmlPageOpener {

// Hands `path` to the browser; the fallback window opens later, when xdg-open fails.
void open(const QString& path);
// The program's own window with the page at `path` (a QTextBrowser), shown at once. It deletes
// itself when closed.
QWidget* showInWindow(const QString& path);

} // namespace HtmlPageOpener
