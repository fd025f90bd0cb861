#include "platform/X11KeyGrabber.h"

#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

namespace {

constexpr quint8 kBadAccess = 10;
constexpr quint8 kMinKeycode = 8;
// Shift, Control and Mod1…Mod5: the modifiers a hot key may ask for.
constexpr quint16 kGrabbableModifiers = 0xfd;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace

X11KeyGrabber::X11KeyGrabber(xcb_connection_t* connection) : connection_(connection) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem > 0;
         xcb_screen_next(&it)) {
        roots_.push_back(it.data->root);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    // xmodmap or a new keymap may make a lock key a modifier, or another one.
    KeyboardLayout::watch(&context_, [this] { followLockModifiers(); });
}

X11KeyGrabber::~X11KeyGrabber() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
    std::vector<quint32> ids;
    for (const auto& entry : variants_) {
        ids.push_back(entry.first);
    }
    for (quint32 id : ids) {
        ungrab(id);
    }
}

X11KeyGrabber::LockMasks X11KeyGrabber::readLockMasks() const {
    LockMasks masks;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    if (symbols == nullptr) {
        return masks;
    }
    XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols, XKB_KEY_Num_Lock));
    XcbReply<xcb_keycode_t> scrollLockCodes(
        xcb_key_symbols_get_keycode(symbols, XKB_KEY_Scroll_Lock));
    xcb_key_symbols_free(symbols);
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping) {
        return masks;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The modifier whose keys include one of `lockCodes`; 0 for none.
    const auto maskOf = [&](const xcb_keycode_t* lockCodes) -> quint16 {
        if (lockCodes == nullptr) {
            return 0;
        }
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (code == XCB_NO_SYMBOL) {
                    continue;
                }
                for (const xcb_keycode_t* n = lockCodes; *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code) {
                        return static_cast<quint16>(1u << modifier);
                    }
                }
            }
        }
        return 0;
    };
    masks.numLock = maskOf(numLockCodes.get());
    masks.scrollLock = maskOf(scrollLockCodes.get());
    return masks;
}

std::vector<quint16> X11KeyGrabber::lockVariants() const {
    // Every combination of the lock modifiers that may be on while a hot key
    // is pressed: Caps Lock, and Num Lock and Scroll Lock where the keymap
    // makes them modifiers (Scroll Lock is one only on some desktops).
    const std::array<quint16, 3> locks{XCB_MOD_MASK_LOCK, matcher_.numLockMask(),
                                       matcher_.scrollLockMask()};
    std::vector<quint16> variants;
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        quint16 variant = 0;
        for (std::size_t i = 0; i < locks.size(); ++i) {
            if ((subset & (1u << i)) != 0) {
                variant |= locks[i];
            }
        }
        variants.push_back(variant);
    }
    // A lock key that is no modifier, or two on one modifier, repeat a grab.
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
    return variants;
}

void X11KeyGrabber::followLockModifiers() {
    const LockMasks masks = readLockMasks();
    if (masks.numLock == matcher_.numLockMask() && masks.scrollLock == matcher_.scrollLockMask()) {
        return;
    }
    matcher_.setNumLockMask(masks.numLock);
    matcher_.setScrollLockMask(masks.scrollLock);
    // The keys held now are grabbed again with the new lock variants; a
    // variant another client holds already is left to it.
    const std::vector<quint16> variants = lockVariants();
    for (auto& [id, held] : variants_) {
        const std::optional<XKeyCombo> key = matcher_.keyOf(id);
        if (!key) {
            continue;
        }
        ungrabVariants(*key, held);
        std::vector<std::pair<quint16, std::vector<xcb_void_cookie_t>>> cookies;
        for (quint16 variant : variants) {
            auto& sent = cookies.emplace_back(variant, std::vector<xcb_void_cookie_t>{});
            for (quint32 root : roots_) {
                sent.second.push_back(xcb_grab_key_checked(
                    connection_, 0, root, static_cast<quint16>(key->modifiers | variant),
                    key->keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        held.clear();
        for (const auto& [variant, sent] : cookies) {
            bool granted = true;
            for (const xcb_void_cookie_t& cookie : sent) {
                if (XcbReply<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)}) {
                    granted = false;
                }
            }
            if (granted) {
                held.push_back(variant);
            }
        }
    }
}

GrabResult X11KeyGrabber::grab(quint32 id, XKeyCombo key) {
    ungrab(id);
    if (key.keycode < kMinKeycode || (key.modifiers & ~kGrabbableModifiers) != 0) {
        return GrabResult::invalid;
    }
    if (matcher_.idOf(key)) {
        // The server would let one client grab the same combination twice.
        return GrabResult::duplicate;
    }
    // The keyboard's modifier mapping may have changed since the last grab.
    followLockModifiers();
    if ((key.modifiers & (matcher_.numLockMask() | matcher_.scrollLockMask())) != 0) {
        return GrabResult::invalid;
    }

    const std::vector<quint16> variants = lockVariants();
    std::vector<xcb_void_cookie_t> cookies;
    for (quint32 root : roots_) {
        for (quint16 variant : variants) {
            cookies.push_back(xcb_grab_key_checked(
                connection_, 0, root, static_cast<quint16>(key.modifiers | variant), key.keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool accessDenied = false;
    bool failed = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)}) {
            failed = true;
            accessDenied = accessDenied || error->error_code == kBadAccess;
        }
    }
    if (failed) {
        // Letting go of every variant frees only our own grabs; another client's
        // grab of the same combination stays as it was.
        ungrabVariants(key, variants);
        return accessDenied ? GrabResult::taken : GrabResult::invalid;
    }
    matcher_.add(id, key);
    variants_[id] = variants;
    return GrabResult::grabbed;
}

void X11KeyGrabber::ungrabVariants(XKeyCombo key, const std::vector<quint16>& variants) {
    for (quint32 root : roots_) {
        for (quint16 variant : variants) {
            xcb_ungrab_key(connection_, key.keycode, root,
                           static_cast<quint16>(key.modifiers | variant));
        }
    }
    xcb_flush(connection_);
}

void X11KeyGrabber::ungrab(quint32 id) {
    const auto it = variants_.find(id);
    if (it == variants_.end()) {
        return;
    }
    if (const std::optional<XKeyCombo> key = matcher_.keyOf(id)) {
        ungrabVariants(*key, it->second);
    }
    matcher_.remove(id);
    variants_.erase(it);
}

void X11KeyGrabber::setOnPressed(std::function<void(quint32)> onPressed) {
    onPressed_ = std::move(onPressed);
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Events another client sent on purpose never activate a grab.
    if ((event->response_type & 0x80) != 0) {
        return false;
    }
    const quint8 kind = event->response_type & 0x7f;
    if (kind == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        matcher_.release(release->detail, release->time);
        return false;
    }
    if (kind != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // A grab on the root reports its presses on the root, also while one of our
    // own windows has the focus; presses in our windows are ordinary keys.
    if (std::find(roots_.begin(), roots_.end(), press->event) == roots_.end()) {
        return false;
    }
    const GrabbedKeyMatcher::PressResult match =
        matcher_.press(press->detail, press->state, press->time);
    switch (match.verdict) {
    case GrabbedKeyMatcher::Verdict::notGrabbed:
        return false;
    case GrabbedKeyMatcher::Verdict::repeat:
        return true;
    case GrabbedKeyMatcher::Verdict::pressed:
        break;
    }
    QTimer::singleShot(0, &context_, [this, id = match.id] {
        if (onPressed_) {
            onPressed_(id);
        }
    });
    return true;
}

} // namespace platform
