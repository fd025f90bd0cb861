/*
 * Implements the program's shared X connection and the helpers around Qt's. shared() opens one
 * connection lazily from DISPLAY and replaces it once it reports an error; each instance caches
 * interned atoms by name, atom names by id and the RandR answer, so repeated questions cost no
 * round trips. property() returns a window property's raw bytes, which Property::words() reads as
 * 32-bit values. The free functions work on Qt's own connection, or open a separate one that the
 * caller owns and closes.
 */
#include "platform/X11Connection.h"

#include <QHash>

#include <xcb/randr.h>

#include <cstdlib>
#include <cstring>

namespace platform {

// Two one-way caches: byName holds only atoms the server interned, byAtom the names the server
// returned.
struct X11Connection::AtomCache {
    QHash<QByteArray, xcb_atom_t> byName;
    QHash<xcb_atom_t, QString> byAtom;
};

X11Connection* X11Connection::shared() {
    static std::unique_ptr<X11Connection> connection;
    // A broken connection is dropped so the code below reconnects in the same call; its caches go
    // with it.
    if (connection && connection->hasError()) {
        connection.reset();
    }
    if (!connection) {
        const char* display = std::getenv("DISPLAY");
        // Without DISPLAY no connection is tried, and the next call checks the variable again.
        if (display == nullptr || *display == '\0') {
            return nullptr;
        }
        int screenNumber = 0;
        xcb_connection_t* raw = xcb_connect(display, &screenNumber);
        // On failure xcb_connect returns a connection in an error state rather than null, and that
        // object still has to be disconnected.
        if (xcb_connection_has_error(raw) != 0) {
            xcb_disconnect(raw);
            return nullptr;
        }
        connection = std::make_unique<X11Connection>(raw, screenNumber);
    }
    return connection.get();
}

X11Connection::X11Connection(xcb_connection_t* connection, int screenNumber)
    : connection_(connection), atoms_(std::make_unique<AtomCache>()) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Takes the screen numbered screenNumber, with the first screen as a fallback so screen_ is
    // set whenever the server lists any. Example: two screens and screenNumber 1 take screen 0
    // first, then replace it with screen 1.
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == screenNumber || screen_ == nullptr) {
            screen_ = it.data;
        }
    }
}

X11Connection::~X11Connection() {
    xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(const char* name) {
    const QByteArray key(name);
    // Only successful lookups are cached, so a refused name is asked again next time.
    if (auto it = atoms_->byName.constFind(key); it != atoms_->byName.constEnd()) {
        return it.value();
    }
    xcb_generic_error_t* error = nullptr;
    // only_if_exists is 0, so the server creates the atom if it does not exist yet.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        &error);
    std::free(error);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    if (atom != XCB_ATOM_NONE) {
        atoms_->byName.insert(key, atom);
    }
    return atom;
}

QString X11Connection::atomName(xcb_atom_t atom) {
    // An atom names the same string for as long as the server runs: a
    // monitor's name, asked for on every screenshot, costs one round trip.
    if (auto it = atoms_->byAtom.constFind(atom); it != atoms_->byAtom.constEnd()) {
        return it.value();
    }
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
    // A failed lookup is not cached and yields an empty string.
    if (reply == nullptr) {
        return {};
    }
    // The name comes with an explicit length because the reply's name is not NUL-terminated.
    QString name =
        QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    atoms_->byAtom.insert(atom, name);
    return name;
}

bool X11Connection::hasRandrMonitors() {
    // Empty until the first call; the answer then holds for this object's life, and a reconnect
    // through shared() builds a new object that asks again.
    if (!randrMonitors_) {
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection_, &xcb_randr_id);
        // Asks for 1.5, the version whose monitors are needed; the server answers with its own.
        // Example: 1.6 passes by minor_version, 2.0 by major_version, 1.4 fails.
        xcb_randr_query_version_reply_t* version =
            extension != nullptr && extension->present
                ? xcb_randr_query_version_reply(connection_,
                                                xcb_randr_query_version(connection_, 1, 5), nullptr)
                : nullptr;
        randrMonitors_ =
            version != nullptr && (version->major_version > 1 || version->minor_version >= 5);
        std::free(version);
    }
    return *randrMonitors_;
}

std::vector<std::uint32_t> X11Connection::Property::words() const {
    std::vector<std::uint32_t> out;
    // Properties of format 8 or 16 yield an empty vector rather than being reinterpreted.
    if (format != 32) {
        return out;
    }
    // A trailing partial word is dropped: 10 bytes give 2 words.
    out.resize(static_cast<std::size_t>(data.size()) / 4);
    if (!out.empty()) {
        std::memcpy(out.data(), data.constData(), out.size() * 4);
    }
    return out;
}

std::optional<X11Connection::Property> X11Connection::property(xcb_window_t window, xcb_atom_t name,
                                                               std::uint32_t maxWords) {
    if (name == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    // Offset 0 and length maxWords are counted in 32-bit units, so the default of 1 << 20 reads up
    // to 4 MiB and a longer value is cut there; delete is 0, so the property stays on the window.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
        &error);
    std::free(error);
    // A reply of type None means the window has no such property; a failed request, such as one
    // for a vanished window, also gives nothing.
    if (reply == nullptr || reply->type == XCB_ATOM_NONE) {
        std::free(reply);
        return std::nullopt;
    }
    Property property;
    property.type = reply->type;
    property.format = reply->format;
    // The length is in bytes whatever the format, so data holds the raw value.
    const int length = xcb_get_property_value_length(reply);
    property.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    std::free(reply);
    return property;
}

} // namespace platform

#include <QGuiApplication>

namespace platform {

bool x11ServerReachable() {
    // Opens the shared connection as a side effect if none is open yet.
    return X11Connection::shared() != nullptr;
}

xcb_connection_t* qtConnection() {
    // qGuiApp is null before a QGuiApplication exists, and the X11 native interface is present
    // only under the xcb platform plugin.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool qtOnLiveX11() {
    xcb_connection_t* connection = qtConnection();
    return connection != nullptr && xcb_connection_has_error(connection) == 0;
}

void syncQtWindowSystem() {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return;
    }
    // Flushes Qt's queued requests, then waits for a GetInputFocus reply: the server handles
    // requests in order, so every earlier request on Qt's connection has been processed when it
    // arrives. The reply and any error are discarded.
    xcb_flush(connection);
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), &error));
    std::free(error);
}

std::optional<PrivateConnection> openPrivateConnection() {
    int screenNumber = 0;
    // A null display name makes xcb read DISPLAY itself, unlike shared(), which gives up early
    // when it is unset or empty.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return std::nullopt;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps forward to the screen xcb reported as default, stopping if the setup lists no more.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.data == nullptr) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    // The screen points into the connection's setup data, so it is usable only until the caller
    // disconnects.
    return PrivateConnection{connection, it.data};
}

} // namespace platform
