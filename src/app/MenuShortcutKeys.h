#pragma once

#include "app/KeyShortcut.h"

#include <QObject>

class QAction;
class QKeyEvent;
class QMenu;

namespace app {

// Pressing the keys shown beside an item of an open menu chooses that item, as
// a click would: every open menu closes and the item runs. A popup menu holds
// the keyboard while it is open, so neither the global hot keys nor the
// application's shortcuts reach the program otherwise. A capture item is
// matched by its hot key on the physical keyboard, whatever the lock keys;
// any other item by its QAction shortcut.
class MenuShortcutKeys final : public QObject {
    Q_OBJECT
public:
    // Watches `menu` and the submenus it holds now; called again after the
    // menu has been rebuilt. The watcher lives as long as the menu.
    static void install(QMenu* menu);

    // Marks a capture item with the hot key it stands for.
    static void setHotKey(QAction* item, const KeyShortcut& shortcut);

    // The item of `menu` or of one of its submenus whose keys the press is;
    // none when no enabled item has them.
    static QAction* itemFor(const QMenu& menu, const QKeyEvent& press);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MenuShortcutKeys(QMenu* menu);

    QMenu* menu_;
};

} // namespace app
