// Grabs the screen the moment a panel of a program is shown and painted:
//   x11_panel_grab PID BEFORE.png OUT SECONDS [RING]
// Looks, every 20 ms, for a mapped window of PID (by _NET_WM_PID, at the top
// level or framed by the window manager) smaller than the screen; once the
// middle of that window no longer shows what BEFORE showed there, writes the
// root window to OUT and prints the window's "X Y WIDTH HEIGHT" in root
// pixels, then on a second line what its _GTK_FRAME_EXTENTS said then
// ("LEFT RIGHT TOP BOTTOM", or "none"). A panel that stays on the screen for a moment only (a
// toast) is caught this way where a shell loop, a process per look, would miss it on a busy
// machine. Exits 1 when no such panel came within SECONDS. The program is held (SIGSTOP) from
// the moment its panel shows painted and let go (SIGCONT) as the grab ends: on a busy machine
// reading the whole screen took seconds, longer than a toast stays. With RING (pixels), it waits
// for more: a look that shows the middle painted and the ring of RING pixels around the window
// (on the screen) as BEFORE showed it, nothing round the panel but what was there; a compositing
// manager's shadow round it, or a fade of an earlier window, fails that. Then the hold begins
// only once no other window of the program is up: a toast's moment on the screen can pass
// before the compositing manager has done with what went before it, and a held program neither
// takes the panel away nor changes it meanwhile, while the compositing manager goes on drawing.
#include <QElapsedTimer>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

class Screen {
public:
    Screen(xcb_connection_t* connection, xcb_window_t root, quint32 pid)
        : connection_(connection), root_(root), pid_(pid) {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection_, 0, 11, "_NET_WM_PID");
        const Reply<xcb_intern_atom_reply_t> reply{
            xcb_intern_atom_reply(connection_, cookie, nullptr)};
        pidAtom_ = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        const Reply<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr)};
        size_ = geometry ? QSize(geometry->width, geometry->height) : QSize();
    }

    struct Panel {
        xcb_window_t window;
        QRect rect;
    };
    // The program's mapped windows, at the top level or framed by the window
    // manager, from the bottom up.
    std::vector<xcb_window_t> shownWindows() const {
        std::vector<xcb_window_t> shown;
        for (xcb_window_t top : children(root_)) {
            if (!viewable(top)) {
                continue;
            }
            std::vector<xcb_window_t> candidates{top};
            const std::vector<xcb_window_t> inner = children(top);
            candidates.insert(candidates.end(), inner.begin(), inner.end());
            for (xcb_window_t window : candidates) {
                if (ours(window) && viewable(window)) {
                    shown.push_back(window);
                }
            }
        }
        return shown;
    }

    // Whether the window shows at full opacity: a panel that fades in or out
    // says less than that in _NET_WM_WINDOW_OPACITY.
    bool opaque(xcb_window_t window) const {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection_, 0, 22, "_NET_WM_WINDOW_OPACITY");
        const Reply<xcb_intern_atom_reply_t> name{
            xcb_intern_atom_reply(connection_, cookie, nullptr)};
        if (!name) {
            return true;
        }
        const Reply<xcb_get_property_reply_t> property{xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, name->atom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr)};
        return !property || xcb_get_property_value_length(property.get()) != 4 ||
               *static_cast<const quint32*>(xcb_get_property_value(property.get())) == 0xffffffffU;
    }

    // Whether a mapped window of the program other than `panel` is up (an
    // overlay still fading out).
    bool othersShown(xcb_window_t panel) const {
        const std::vector<xcb_window_t> shown = shownWindows();
        return std::any_of(shown.begin(), shown.end(),
                           [panel](xcb_window_t window) { return window != panel; });
    }

    // The first mapped window of the program smaller than the screen, where
    // it lies on the root.
    std::optional<Panel> panel() const {
        for (xcb_window_t window : shownWindows()) {
            const std::optional<QRect> rect = onRoot(window);
            if (rect && rect->width() < size_.width() && rect->height() < size_.height()) {
                return Panel{window, *rect};
            }
        }
        return std::nullopt;
    }

    // The root's pixels in `area`, the whole screen when none is given.
    QImage grab(QRect area = {}) const {
        if (area.isEmpty()) {
            area = QRect(QPoint(0, 0), size_);
        }
        const xcb_get_image_cookie_t cookie = xcb_get_image(
            connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<qint16>(area.x()),
            static_cast<qint16>(area.y()), static_cast<quint16>(area.width()),
            static_cast<quint16>(area.height()), ~0U);
        const Reply<xcb_get_image_reply_t> reply{xcb_get_image_reply(connection_, cookie, nullptr)};
        if (!reply || reply->depth != 24) {
            return {};
        }
        const QImage view(xcb_get_image_data(reply.get()), area.width(), area.height(),
                          QImage::Format_RGB32);
        return view.copy();
    }

    // The window's _GTK_FRAME_EXTENTS, "none" without them.
    std::string extents(xcb_window_t window) const {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection_, 0, 18, "_GTK_FRAME_EXTENTS");
        const Reply<xcb_intern_atom_reply_t> name{
            xcb_intern_atom_reply(connection_, cookie, nullptr)};
        if (!name) {
            return "none";
        }
        const Reply<xcb_get_property_reply_t> property{xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, name->atom, XCB_ATOM_CARDINAL, 0, 4),
            nullptr)};
        if (!property || xcb_get_property_value_length(property.get()) != 16) {
            return "none";
        }
        const auto* words = static_cast<const quint32*>(xcb_get_property_value(property.get()));
        return std::to_string(words[0]) + " " + std::to_string(words[1]) + " " +
               std::to_string(words[2]) + " " + std::to_string(words[3]);
    }

private:
    std::vector<xcb_window_t> children(xcb_window_t window) const {
        const Reply<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
        if (!tree) {
            return {};
        }
        const xcb_window_t* first = xcb_query_tree_children(tree.get());
        return {first, first + xcb_query_tree_children_length(tree.get())};
    }

    bool viewable(xcb_window_t window) const {
        const Reply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr)};
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool ours(xcb_window_t window) const {
        const Reply<xcb_get_property_reply_t> property{xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        return property && xcb_get_property_value_length(property.get()) == 4 &&
               *static_cast<const quint32*>(xcb_get_property_value(property.get())) == pid_;
    }

    std::optional<QRect> onRoot(xcb_window_t window) const {
        const Reply<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
        const Reply<xcb_translate_coordinates_reply_t> at{xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)};
        if (!geometry || !at) {
            return std::nullopt;
        }
        return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    quint32 pid_;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    QSize size_;
};

// The middle of the panel (half its width, a quarter of its height) is the
// panel's own.
QRect middleOf(const QRect& panel, const QRect& screen) {
    return QRect(panel.x() + panel.width() / 4, panel.y() + panel.height() * 3 / 8,
                 panel.width() / 2, panel.height() / 4)
        .intersected(screen);
}

// Hardly a pixel of the middle, as it shows now, is what was there before.
bool painted(const QImage& before, const QImage& now, const QRect& middle) {
    if (middle.isEmpty() || now.size() != middle.size()) {
        return false;
    }
    long same = 0;
    for (int y = 0; y < middle.height(); ++y) {
        for (int x = 0; x < middle.width(); ++x) {
            const bool kept = (before.pixel(middle.x() + x, middle.y() + y) & 0xffffff) ==
                              (now.pixel(x, y) & 0xffffff);
            same += kept ? 1 : 0;
        }
    }
    return same * 20 < static_cast<long>(middle.width()) * middle.height();
}

// Where the screen around `panel`, up to `ring` pixels out, shows now
// (`now`, the screen's pixels in `around`) something else than it showed
// before: how many such pixels, and the first of them.
struct RingLook {
    long differing = 0;
    QPoint first;
    QRgb then = 0;
    QRgb seen = 0;
};
RingLook lookAround(const QImage& before, const QImage& now, const QRect& around,
                    const QRect& panel) {
    RingLook look;
    if (around.isEmpty() || now.size() != around.size()) {
        look.differing = -1;
        return look;
    }
    for (int y = 0; y < around.height(); ++y) {
        for (int x = 0; x < around.width(); ++x) {
            const QPoint at = around.topLeft() + QPoint(x, y);
            const QRgb then = before.pixel(at) & 0xffffff;
            const QRgb seen = now.pixel(x, y) & 0xffffff;
            if (!panel.contains(at) && then != seen) {
                if (look.differing++ == 0) {
                    look.first = at;
                    look.then = then;
                    look.seen = seen;
                }
            }
        }
    }
    return look;
}

// Holds a process stopped until it goes, or is let go.
class Hold {
public:
    explicit Hold(pid_t pid) : pid_(pid) {}
    ~Hold() { release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void take() {
        if (!held_ && kill(pid_, SIGSTOP) == 0) {
            held_ = true;
        }
    }
    void release() {
        if (held_) {
            kill(pid_, SIGCONT);
            held_ = false;
        }
    }
    bool held() const { return held_; }

private:
    pid_t pid_;
    bool held_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s PID BEFORE.png OUT SECONDS [RING]\n", argv[0]);
        return 2;
    }
    const int ring = argc == 6 ? std::atoi(argv[5]) : 0;
    const auto pid = static_cast<quint32>(std::strtoul(argv[1], nullptr, 10));
    const QImage before =
        QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    const QString out = QString::fromLocal8Bit(argv[3]);
    const qint64 limitMs = std::atol(argv[4]) * 1000;
    if (before.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X server\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    const Screen screen(connection, it.data->root, pid);

    QElapsedTimer clock;
    clock.start();
    // What the grab went through, on standard error, for a test that fails to
    // tell why: a toast that never showed painted, one the grab never held
    // alone, or a ring that never cleared.
    const auto trace = [&clock](const std::string& line) {
        std::fprintf(stderr, "%6lld ms: %s\n", static_cast<long long>(clock.elapsed()),
                     line.c_str());
    };
    const auto describe = [](const std::optional<Screen::Panel>& seen) {
        if (!seen) {
            return std::string("no panel");
        }
        const QRect& r = seen->rect;
        return "panel " + std::to_string(seen->window) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
               std::to_string(r.y());
    };
    int exitCode = 1;
    // A panel found is looked for again only now and then, and only its
    // middle is read: on a busy machine a look at every window and the whole
    // screen took much of a toast's time.
    std::optional<Screen::Panel> panel;
    std::string lastSaid;
    const auto say = [&](const std::string& line) {
        if (line != lastSaid) {
            trace(line);
            lastSaid = line;
        }
    };
    Hold program(static_cast<pid_t>(pid));
    for (int look = 0; clock.elapsed() < limitMs; ++look) {
        if (!program.held() && (!panel || look % 10 == 0)) {
            panel = screen.panel();
        }
        const QRect middle = panel ? middleOf(panel->rect, before.rect()) : QRect();
        const QRect around =
            panel ? panel->rect.adjusted(-ring, -ring, ring, ring).intersected(before.rect())
                  : QRect();
        const bool shown = panel && painted(before, screen.grab(middle), middle);
        if (!program.held()) {
            say(describe(panel) + (shown ? ", painted" : ", not painted"));
        }
        if (shown && !program.held() && ring != 0) {
            const bool opaque = screen.opaque(panel->window);
            const bool alone = !screen.othersShown(panel->window);
            if (!opaque || !alone) {
                say(describe(panel) + ", painted" + (opaque ? "" : ", fading") +
                    (alone ? "" : ", another window up"));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
        }
        if (shown && !program.held()) {
            program.take();
            // Looked at again now that it holds still. A panel that went, or
            // gave way to one not yet painted, just before the hold changes
            // no more while it lasts: let go, and look on.
            panel = screen.panel();
            if (!panel || !painted(before, screen.grab(middleOf(panel->rect, before.rect())),
                                   middleOf(panel->rect, before.rect()))) {
                program.release();
                say("held, but then " + describe(panel) + " not painted: let go");
            } else {
                say("held with " + describe(panel));
            }
            continue;
        }
        if (program.held() && !shown) {
            // Held, the program changes nothing: a middle no longer painted
            // is the compositing manager's doing (a fade), and passes.
            say("held, the middle not painted now");
        }
        bool clear = shown && ring == 0;
        if (shown && ring != 0) {
            const RingLook ringLook = lookAround(before, screen.grab(around), around, panel->rect);
            clear = ringLook.differing == 0;
            if (!clear) {
                char line[160];
                std::snprintf(line, sizeof line,
                              "held, %ld pixels of the ring differ, first at %d,%d: %06x, was %06x",
                              ringLook.differing, ringLook.first.x(), ringLook.first.y(),
                              ringLook.seen, ringLook.then);
                say(line);
            }
        }
        if (clear) {
            const QImage whole = screen.grab();
            const std::string extents = screen.extents(panel->window);
            // The panel looked at may have given way meanwhile to another in
            // its place (a toast replaced by the next): what was seen and
            // told must be the one that is up.
            const std::optional<Screen::Panel> still = screen.panel();
            if (!still || still->window != panel->window || still->rect != panel->rect) {
                program.release();
                say("clear, but now " + describe(still) + ": let go");
                panel = still;
                continue;
            }
            program.release();
            exitCode = !whole.isNull() && whole.save(out) ? 0 : 2;
            const QRect& at = panel->rect;
            std::printf("%d %d %d %d\n%s\n", at.x(), at.y(), at.width(), at.height(),
                        extents.c_str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (exitCode == 1) {
        trace("no panel caught");
    }
    xcb_disconnect(connection);
    return exitCode;
}
