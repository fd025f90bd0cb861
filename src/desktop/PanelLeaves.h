#pragma once

#include <QList>

#include <chrono>

class QWidget;

namespace desktop {

// Takes panels of ours off the screen just before the screen is read, as the
// self-timer's countdown does when its capture starts. Without a compositing
// manager the X server keeps no copy of what a panel covered: the windows
// beneath show there again only once they have repainted on their Expose
// events, so this waits for them (platform::UncoveredRepaint), at most
// `limit`; a program that has not repainted by then is busy, and the picture
// takes what it shows. Blocks the main thread while it waits.
void leaveBeforePicture(const QList<QWidget*>& panels,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(100));
void leaveBeforePicture(QWidget& panel,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(100));

} // namespace desktop
