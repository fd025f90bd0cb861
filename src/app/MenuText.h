#pragma once

#include <QString>

namespace app {

// Menu titles are plain text here, but Qt reads '&' in an action's text as the
// mark of a keyboard mnemonic; "Capture Area & Copy" must keep its ampersand.
QString menuTitle(const QString& text);

// The text of an item together with the shortcut shown in its right column
// (Qt draws what follows a tab there). The shortcut is only shown: the work is
// done elsewhere, by a global hot key.
QString menuTitle(const QString& text, const QString& shortcutText);

} // namespace app
