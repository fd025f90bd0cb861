#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>

namespace platform {

// Mouse presses on the program's tray icon where the icon is a window of its
// own in an X11 tray (XEmbed), seen before Qt handles them. While a dialog
// holds the whole program (an application-modal alert), Qt drops every
// press on the program's other windows, the icon's too, so a click on the
// icon would do nothing at all. `take` is asked on each press; a press it
// takes (it returns true) goes no further, nor does the release that follows
// it. Trays that speak D-Bus instead reach the program by other means and
// are not seen here. Main thread only.
class TrayIconPresses final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayIconPresses(std::function<bool()> take, QObject* parent = nullptr);
    ~TrayIconPresses() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<bool()> take_;
    // The button whose press was taken, until its release.
    std::uint32_t takenButton_ = 0;
    // The X Input extension's major opcode, whose events carry the presses
    // where Qt uses it.
    std::uint8_t inputOpcode_ = 0;
};

} // namespace platform
