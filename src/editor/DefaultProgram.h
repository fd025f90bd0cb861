#pragma once

#include <QString>

#include <functional>

namespace editor {

// Asks the desktop whether it names a program for the type of the file at
// `path` (xdg-mime), without waiting: `answer` runs later on the main thread.
// xdg-open starts whatever it finds and, finding nothing, says so only on its
// own error output, so the question is asked first. Where it cannot be asked
// (no xdg-mime, no answer within three seconds) the answer is yes: the
// launcher decides. Main thread.
void askDefaultProgram(const QString& path, std::function<void(bool named)> answer);

} // namespace editor
