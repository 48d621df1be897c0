#pragma once
// The help page shipped with the program: opened by Help when no help address is configured.

#include <QString>

namespace HelpPage {

// Where the shipped page is put for the browser ($XDG_DATA_HOME/Vantrell/help/index.html).
QString localPath();
// Writes the page there (again when it changed) and hands its address to the link opener.
// False when it could not be written or opened.
bool open();

} // namespace HelpPage
