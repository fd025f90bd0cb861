#pragma once

#include "editor/EditorContent.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace annotation {
class EditStore;
}

namespace editor {

// Opens image files for the editor's windows away from the main thread: the
// file is read, hashed, looked up in the edit store and decoded on a worker,
// so that the hot keys, the tray and every window keep answering while a
// large picture comes in. What cannot be opened (no regular file, too large,
// no image) is refused from its size or header at once.
class ContentLoader {
public:
    using Done = std::function<void(std::optional<EditorContent> content)>;

    // Loads path with the store's records; `done` runs later on the main
    // thread with the content, or none when the file cannot be opened,
    // unless `context` (when given) is gone by then. A file in the save
    // folder is read only when the folder can be had. Once the program
    // quits (platform::WorkerPools::stopAll()), a load under way gives up at
    // its next piece and later ones come to nothing; their answers are not
    // delivered. Main thread.
    static void load(const QString& path, const annotation::EditStore& store, QObject* context,
                     Done done);

    // Loads whose answer is still to come.
    static int pending();
};

} // namespace editor
