#pragma once

#include <QObject>

namespace platform {

// Tells when a compositing manager starts or quits on the X server's screen
// (the owner of its _NET_WM_CM_S<screen> selection changes or goes), through
// Qt's own connection to the server. Never destroyed, as it filters Qt's
// native events until the program ends. Main thread only.
class CompositingWatch final : public QObject {
    Q_OBJECT
public:
    // The watch; null where Qt does not run on X11 or the server has no
    // XFixes to report selection owners.
    static CompositingWatch* shared();

Q_SIGNALS:
    // The selection has a new owner, or none: ask compositingManagerRunning().
    void changed();

private:
    CompositingWatch() = default;
    friend class CompositingEvents;
};

} // namespace platform
