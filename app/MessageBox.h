#pragma once
// The program-wide message box, core side. Every question and message of the program goes through
// ShowMessage; the window itself lives in ui/ (CMessageBox), which installs itself as the
// presenter. Core code and worker threads call ShowMessage without knowing about windows.
//
// Without a presenter, or in non-interactive mode (an unattended run), nothing waits on the user:
// the text goes to stderr and the layout's default answer comes back at once.

#include <QString>
#include <functional>

// Button layouts.
enum MessageLayout : int {
    MB_LAYOUT_OK = 401,               // OK
    MB_LAYOUT_OK_CANCEL = 402,        // OK, Cancel
    MB_LAYOUT_YES_NO = 403,           // Yes, No
    MB_LAYOUT_YES_NO_CANCEL = 404,    // Yes, No, Cancel
    MB_LAYOUT_PROCEED_CANCEL = 405,   // Cancel, Proceed
};

// Results.
enum MessageResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// Pictures of the box.
enum MessageIcon : int {
    MB_ICON_WARNING = 155,
    MB_ICON_INFORMATION = 692,
    MB_ICON_QUESTION = 693,
};

struct MessageRequest
{
    QString caption;
    QString detailText;
    QString mainText;
    int iconId = 0;
    int layout = MB_LAYOUT_OK;
};

// Shows the box modally and returns the button pressed (IDOK for OK and Proceed, IDCANCEL for
// Cancel and the close glyph, IDYES, IDNO). From a worker thread it waits until the GUI thread
// has shown the box and the user has answered.
int ShowMessage(QString caption, QString detailText, QString mainText, int iconId, int layout);

// Answer given without asking anybody: OK for the OK-only box, otherwise the answer that changes
// nothing (Cancel, or No where there is no Cancel).
int DefaultMessageAnswer(int layout);

// The window that shows a request and returns the answer; always called on the GUI thread.
using MessagePresenter = std::function<int(const MessageRequest&)>;
void SetMessagePresenter(MessagePresenter presenter);

// Non-interactive mode: every box is written to stderr and answered by DefaultMessageAnswer.
void SetMessageBoxNonInteractive(bool nonInteractive);
bool IsMessageBoxNonInteractive();
