#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QStringList>

#include <functional>

class QPainter;

namespace app {

// A single-colour symbol `side` points square in `tint`, sharp at
// `devicePixelRatio`: the first of `themeNames` that the icon theme has,
// tinted as a template would be; else what `drawOwn` draws (the painter in
// points, antialiased); where that draws nothing and says false, a tinted
// dot. Only symbolic theme icons belong in `themeNames`: a full-colour icon
// tinted to one colour is a blot.
QPixmap themedSymbol(const QStringList& themeNames, const QColor& tint, int side,
                     qreal devicePixelRatio, const std::function<bool(QPainter&)>& drawOwn);

// Our own symbols are drawn in a unit square, the painter scaled to the side,
// with round-ended strokes `width` of that square wide.
using SymbolGlyph = void (*)(QPainter&, const QColor&);
QPen symbolLine(const QColor& tint, qreal width);
// A viewfinder's four corner brackets, from `near` to `far` of the unit
// square on both axes, each arm `arm` long.
QPainterPath viewfinderCorners(qreal near, qreal far, qreal arm);
// `glyph` `side` points square at the painter's origin, antialiased; the
// painter is left as it was.
void drawUnitGlyph(QPainter& painter, SymbolGlyph glyph, qreal side, const QColor& tint);

} // namespace app
