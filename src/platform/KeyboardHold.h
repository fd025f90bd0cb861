#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWindow;

namespace platform {

// Holds the whole keyboard for one window of the program: every key press
// comes to it, also one that another program has grabbed as its hot key. The
// hold ends with release(), or by itself once the window loses the input
// focus (the user clicked another program's window), which lost() tells.
// Off X11 nothing is held. Main thread only.
class KeyboardHold final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit KeyboardHold(QObject* parent = nullptr);
    ~KeyboardHold() override;

    // Takes the keyboard for `window` (a shown top-level window); false when
    // the server refuses (another program holds the keyboard) or there is no
    // X server.
    bool hold(QWindow* window);
    void release();
    bool isHeld() const { return window_ != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The window lost the focus while held; the hold has ended.
    void lost();

private:
    quint32 window_ = 0;
};

} // namespace platform
