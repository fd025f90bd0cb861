#pragma once

class QFileDialog;

namespace app {

// Qt's own file dialog lists under its name field the names that complete
// what is typed there. The list is a popup, which takes the keyboard while
// it is up, and the dialog also brings it back by itself when a folder it
// reads finishes loading, after the typing is over: a folder's path typed
// and Return pressed enter that folder, and its names then pop up with
// nothing typed, where a panel kept above other windows covers them. Every
// key, the program's hot keys too, went to that unseen list until Escape.
// This keeps the list to answering typing: it goes when the dialog enters
// another folder or closes, and comes back only as the user types a name.
// The desktop's own dialog has no such field and is left alone.
void keepCompletionToTyping(QFileDialog* dialog);

} // namespace app
