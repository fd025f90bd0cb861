#pragma once

class QWidget;

namespace app {

// The alert the program has open now: the modal dialog on top (an alert,
// a chooser, any dialog that holds the program or one of its windows), else
// a message box shown on its own. Nothing when none is open.
QWidget* openAlert();

// Brings the alert to the front on the desktop the user is on now, as the
// active window, with its default button holding the keyboard focus. An
// alert left behind other windows or on another desktop makes the program
// look dead: the tray and a second start call this instead of their usual
// work.
void bringAlertForward(QWidget* alert);

// Brings the open alert forward after the current turn of the event loop
// (callers may be in the middle of Qt's handling of an event); false, and
// nothing done, when no alert is open.
bool bringOpenAlertForward();

} // namespace app
