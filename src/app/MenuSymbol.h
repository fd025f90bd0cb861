#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

class QPainter;

namespace app {

// The picture of a menu item by the program's symbol name: the captures
// ("rectangle.dashed", "window", "display", "arrow.down", "textformat",
// "video"), "doc.on.clipboard", "timer", "pencil" and "folder". The icon
// theme's symbolic icon of the same idea where the theme has one, else our own
// drawing, so an item keeps its picture on a desktop without an icon theme.
// Either way one colour, the menu's text colour (its highlighted text colour
// on the item under the pointer), drawn afresh for each size and screen scale.
// One icon per name for the life of the program; an unknown name gives an
// empty icon and the item shows no picture.
QIcon menuSymbol(const QString& symbolName);

// Our own drawing of one of the names above, `side` points square in `tint`,
// without asking the icon theme; false for a name we do not draw. The settings
// and the toasts draw the same names through it, so each looks the same
// everywhere.
bool drawSymbolGlyph(QPainter& painter, const QString& symbol, qreal side, const QColor& tint);

// The symbolic theme icons that show the same idea as `symbol`, best first;
// none where no common theme has one.
QStringList symbolThemeNames(const QString& symbol);

} // namespace app
