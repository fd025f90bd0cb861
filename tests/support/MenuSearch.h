#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

namespace testsupport {

// The item of a menu, or of one of its submenus, whose command (object name)
// is `name`; null when there is none.
inline QAction* findAction(const QMenu& menu, const QString& name) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == name) {
            return action;
        }
        if (QMenu* sub = action->menu()) {
            if (QAction* inner = findAction(*sub, name)) {
                return inner;
            }
        }
    }
    return nullptr;
}

} // namespace testsupport
