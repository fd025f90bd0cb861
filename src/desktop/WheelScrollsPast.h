#pragma once

class QWidget;

namespace desktop {

// Makes the pickers (combo boxes), steppers (spin boxes) and sliders in `root`, and
// `root` itself when it is one, leave the wheel to what holds them unless
// they have the keyboard focus: the wheel then scrolls the pane around them.
// A turn of the wheel meant for a scrolling pane must not change a setting
// that passes under the pointer; a control the user is working with keeps
// taking the wheel. The wheel no longer gives them the focus either.
// Calling it again for the same controls changes nothing.
void letWheelScrollPast(QWidget* root);

} // namespace desktop
