/*
 * Escapes ampersands so Qt shows them literally, and joins an item's text to its shortcut column
 * with a tab.
 */
#include "app/MenuText.h"

namespace app {

QString menuTitle(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString menuTitle(const QString& text, const QString& shortcutText) {
    if (shortcutText.isEmpty()) {
        return menuTitle(text);
    }
    // Both parts are escaped.
    return menuTitle(text) + QLatin1Char('\t') + menuTitle(shortcutText);
}

} // namespace app
