#include "platform/KeyboardHold.h"

#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

KeyboardHold::KeyboardHold(QObject* parent) : QObject(parent) {}

KeyboardHold::~KeyboardHold() {
    release();
}

bool KeyboardHold::hold(QWindow* window) {
    release();
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Events for the program's own windows go to them as usual, so the
    // focused widget still gets its keys.
    xcb_grab_keyboard_reply_t* reply =
        xcb_grab_keyboard_reply(connection,
                                xcb_grab_keyboard(connection, 1, id, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool held = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (held) {
        window_ = id;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    return held;
}

void KeyboardHold::release() {
    if (window_ == 0) {
        return;
    }
    window_ = 0;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
    if (xcb_connection_t* connection = qtConnection()) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}

bool KeyboardHold::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (window_ == 0 || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_OUT) {
        return false;
    }
    const auto* focusOut = reinterpret_cast<const xcb_focus_out_event_t*>(event);
    // While held, the window manager giving the focus to another window is
    // reported as a focus change "while grabbed"; the grab's own start and end
    // are not, nor is a change inside the window.
    if (focusOut->event == window_ && focusOut->mode == XCB_NOTIFY_MODE_WHILE_GRABBED &&
        focusOut->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
        focusOut->detail != XCB_NOTIFY_DETAIL_POINTER) {
        release();
        // After Qt has handled the event that is being read.
        QMetaObject::invokeMethod(this, &KeyboardHold::lost, Qt::QueuedConnection);
    }
    return false;
}

} // namespace platform
