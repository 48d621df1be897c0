#pragma once
// The keys of the program's own dialogs: Escape closes the dialog as its close button would
// (reject), Return presses the push button that has the focus and otherwise does nothing (it
// never presses a default button), and Space is left to the focused control (it presses a button
// and ticks a check box). A dialog calls filterKey from its event filter, which watches the
// keys of its children.

class QDialog;
class QEvent;
class QObject;

namespace DialogKeys {

// True when the event was a key of dialog that is handled (or swallowed) here.
bool filterKey(QDialog* dialog, QObject* watched, QEvent* event);

} // namespace DialogKeys
