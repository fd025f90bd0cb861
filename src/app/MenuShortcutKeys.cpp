/*
 * Lets the keys shown beside an open menu's items choose those items. install puts one watcher on
 * a menu and its submenus as an event filter. On each key press, eventFilter searches the whole
 * tree from the root menu with itemFor. An item matches by the hot key that setHotKey stored on
 * it, or else by its QAction shortcut. On a match, the open popup menus close, the root menu
 * hides, and the item triggers.
 */
#include "app/MenuShortcutKeys.h"

#include "platform/KeyCodeMap.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace app {

namespace {

// These are dynamic property names on the QAction. An item without the code property is never
// matched as a hot key.
constexpr char kHotKeyCode[] = "vexlinHotKeyCode";
constexpr char kHotKeyModifiers[] = "vexlinHotKeyModifiers";

bool isHotKey(const QAction& item, const QKeyEvent& press) {
    const QVariant code = item.property(kHotKeyCode);
    if (!code.isValid()) {
        return false;
    }
    // The X key code and state of the press: the key's place on the keyboard
    // and its modifiers, lock keys left out, as the global hot key sees them.
    const std::optional<std::uint32_t> keyCode =
        platform::xToKeyCode(static_cast<std::uint8_t>(press.nativeScanCode()));
    const std::uint64_t modifiers =
        platform::xToModifiers(static_cast<std::uint16_t>(press.nativeModifiers()));
    // The stored modifiers are masked to shortcutMask first, so stored bits outside the mask never
    // stop a match.
    return keyCode && *keyCode == code.toUInt() &&
           modifiers == (item.property(kHotKeyModifiers).toULongLong() &
                         platform::modifierBits::shortcutMask);
}

bool isShortcut(const QAction& item, const QKeyEvent& press) {
    const QKeySequence shortcut = item.shortcut();
    // The keypad flag is dropped so that a keypad key matches a shortcut written without it. A
    // multi-chord sequence never matches.
    return !shortcut.isEmpty() && shortcut.count() == 1 &&
           shortcut[0] == QKeyCombination(press.modifiers() & ~Qt::KeypadModifier,
                                          static_cast<Qt::Key>(press.key()));
}

} // namespace

MenuShortcutKeys::MenuShortcutKeys(QMenu* menu) : QObject(menu), menu_(menu) {
    setObjectName(QStringLiteral("menuShortcutKeys"));
}

void MenuShortcutKeys::install(QMenu* menu) {
    // Looking the watcher up by name lets a repeated install reuse it rather than add a second
    // one.
    auto* watcher = menu->findChild<MenuShortcutKeys*>(QStringLiteral("menuShortcutKeys"),
                                                       Qt::FindDirectChildrenOnly);
    if (watcher == nullptr) {
        watcher = new MenuShortcutKeys(menu);
    }
    menu->installEventFilter(watcher);
    // findChildren searches recursively. Submenus added later are not watched until install runs
    // again.
    for (QMenu* submenu : menu->findChildren<QMenu*>()) {
        submenu->installEventFilter(watcher);
    }
}

void MenuShortcutKeys::setHotKey(QAction* item, const KeyShortcut& shortcut) {
    item->setProperty(kHotKeyCode, QVariant::fromValue(shortcut.keyCode));
    item->setProperty(kHotKeyModifiers, QVariant::fromValue(qulonglong(shortcut.modifiers)));
}

QAction* MenuShortcutKeys::itemFor(const QMenu& menu, const QKeyEvent& press) {
    for (QAction* item : menu.actions()) {
        // A disabled submenu item is skipped together with everything under it. The search is
        // depth-first, so the first match in menu order wins.
        if (item->isSeparator() || !item->isEnabled()) {
            continue;
        }
        if (const QMenu* submenu = item->menu()) {
            if (QAction* found = itemFor(*submenu, press)) {
                return found;
            }
            // A submenu's own item never matches by its keys.
            continue;
        }
        if (isHotKey(*item, press) || isShortcut(*item, press)) {
            return item;
        }
    }
    return nullptr;
}

bool MenuShortcutKeys::eventFilter(QObject* watched, QEvent* event) {
    // The search always starts from menu_, whichever watched submenu got the key.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QMenu*>(watched)) {
        return QObject::eventFilter(watched, event);
    }
    // If the action is destroyed while the menus close, this pointer turns null and the trigger is
    // skipped.
    const QPointer<QAction> item = itemFor(*menu_, *static_cast<QKeyEvent*>(event));
    if (!item) {
        return QObject::eventFilter(watched, event);
    }
    // As a click on the item: the menus are gone before it runs, so that a
    // capture does not picture them.
    for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr;
         popup = QApplication::activePopupWidget()) {
        // Stopping here prevents an endless loop: a popup that is not a menu, or one that refuses
        // to close, would stay the active popup.
        if (!qobject_cast<QMenu*>(popup) || !popup->close()) {
            break;
        }
    }
    menu_->hide();
    if (item) {
        item->trigger();
    }
    // The key is consumed even when the item vanished before it could trigger.
    return true;
}

} // namespace app
