#include "platform/CompositingWatch.h"

#include "platform/WindowShape.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace platform {

class CompositingEvents final : public QAbstractNativeEventFilter {
public:
    CompositingEvents(std::uint8_t selectionNotify, xcb_atom_t selection)
        : selectionNotify_(selectionNotify), selection_(selection) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == selectionNotify_ &&
            reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)->selection ==
                selection_) {
            Q_EMIT watch.changed();
        }
        // Qt's clipboard hears of its own selections all the same.
        return false;
    }

    CompositingWatch watch;

private:
    std::uint8_t selectionNotify_;
    xcb_atom_t selection_;
};

CompositingWatch* CompositingWatch::shared() {
    static CompositingEvents* events = []() -> CompositingEvents* {
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        const xcb_atom_t selection = compositingSelection();
        if (c == nullptr || selection == XCB_ATOM_NONE) {
            return nullptr;
        }
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (xfixes == nullptr || !xfixes->present) {
            return nullptr;
        }
        // The server takes XFixes requests only after the version was asked
        // on the connection; Qt's clipboard has asked already, asking again
        // does no harm.
        xcb_xfixes_query_version_reply_t* version =
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr);
        std::free(version);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // A window of our own receives the notices: the root's event mask is
        // shared by every client and means nothing here.
        const xcb_window_t listener = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, listener, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_xfixes_select_selection_input(
            c, listener, selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
        auto* made = new CompositingEvents(
            static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY),
            selection);
        qGuiApp->installNativeEventFilter(made);
        return made;
    }();
    return events != nullptr ? &events->watch : nullptr;
}

} // namespace platform
