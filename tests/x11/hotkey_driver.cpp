// Drives the program's HotKeyCenter on a real X server, one command per line
// on stdin, and reports on stdout what it does and what it hears:
//
//   register JSON   registerAll() with a shortcut map in its stored JSON form
//                   (what it leaves out keeps its default; null disables)
//                   → "registered conflicts=<raw names joined by ','|->"
//   follow          follow() the settings store (under the rig's
//                   XDG_CONFIG_HOME) → "registered conflicts=…"
//   set NAME JSON   sets one stored shortcut ({"keyCode":n,"modifiers":n} or
//                   null) in the settings store → "registered conflicts=…"
//   suspend, resume → "suspended", "resumed"
//   hold NAME       holdEscape() → "token NAME <token> escape=<0|1>"
//   release TOKEN   releaseEscape() → "released escape=<0|1>"
//   ping            → "pong" once everything the X server sent before the ping
//                   has been heard and printed
//   quit
//
// Heard: "action <raw name>" per action press, "escape NAME" per Escape press.
#include "app/CaptureAction.h"
#include "app/HotKeyCenter.h"
#include "app/KeyShortcut.h"
#include "app/Preferences.h"
#include "app/ShortcutMap.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString escapeState(const app::HotKeyCenter& center) {
    return center.isEscapeRegistered() ? QStringLiteral("escape=1") : QStringLiteral("escape=0");
}

void sayConflicts(const app::HotKeyCenter& center) {
    QStringList names;
    for (app::CaptureAction action : center.conflicts()) {
        names << app::rawValue(action);
    }
    say(QStringLiteral("registered conflicts=") +
        (names.isEmpty() ? QStringLiteral("-") : names.join(QLatin1Char(','))));
}

// A ping's answer comes behind every key press the X server sent before it:
// a property changed on a window of our own comes back as an event after
// them, and its answer is queued after the actions they started.
class ServerPing : public QAbstractNativeEventFilter {
public:
    explicit ServerPing(xcb_connection_t* connection) : connection_(connection) {
        window_ = xcb_generate_id(connection_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_flush(connection_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ServerPing(const ServerPing&) = delete;
    ServerPing& operator=(const ServerPing&) = delete;
    ~ServerPing() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    void send() {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 4, "ping");
        xcb_flush(connection_);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY ||
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->window != window_) {
            return false;
        }
        QTimer::singleShot(0, QCoreApplication::instance(), [] { say(QStringLiteral("pong")); });
        return true;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

ServerPing* serverPing = nullptr;

void run(const QString& line) {
    app::HotKeyCenter& center = app::HotKeyCenter::shared();
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("register")) {
        center.registerAll(app::ShortcutMap::fromJson(rest.toUtf8()));
        sayConflicts(center);
    } else if (command == QLatin1String("follow")) {
        center.follow(app::Preferences::shared());
        sayConflicts(center);
    } else if (command == QLatin1String("set")) {
        const auto action = app::captureActionFromRawValue(rest.section(QLatin1Char(' '), 0, 0));
        const QJsonDocument value =
            QJsonDocument::fromJson(rest.section(QLatin1Char(' '), 1).toUtf8());
        if (!action) {
            say(QStringLiteral("unknown action"));
            return;
        }
        app::Preferences::shared().setShortcut(
            *action, value.isObject() ? app::KeyShortcut::fromJson(value.object()) : std::nullopt);
        sayConflicts(center);
    } else if (command == QLatin1String("suspend")) {
        center.suspend();
        say(QStringLiteral("suspended"));
    } else if (command == QLatin1String("resume")) {
        center.resume();
        say(QStringLiteral("resumed"));
    } else if (command == QLatin1String("hold")) {
        const int token = center.holdEscape([rest] { say(QStringLiteral("escape ") + rest); });
        say(QStringLiteral("token %1 %2 %3").arg(rest).arg(token).arg(escapeState(center)));
    } else if (command == QLatin1String("release")) {
        center.releaseEscape(rest.toInt());
        say(QStringLiteral("released ") + escapeState(center));
    } else if (command == QLatin1String("ping")) {
        serverPing->send();
    } else if (command == QLatin1String("quit")) {
        QCoreApplication::quit();
    } else {
        say(QStringLiteral("unknown ") + command);
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        std::fputs("hotkey_driver: not on X11\n", stderr);
        return 2;
    }
    ServerPing ping(x11->connection());
    serverPing = &ping;
    app::HotKeyCenter::shared().onAction = [](app::CaptureAction action) {
        say(QStringLiteral("action ") + app::rawValue(action));
    };

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<size_t>(count));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const QString line = QString::fromStdString(pending.substr(0, end)).trimmed();
            pending.erase(0, end + 1);
            if (!line.isEmpty()) {
                run(line);
            }
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
