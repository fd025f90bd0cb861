#pragma once

// Shared by this folder's connections to the sound server.

#include "platform/WorkerPools.h"

namespace platform::pulse {

// Whether a connection to the sound server may begin: not once the program
// quits, when nothing it would serve (a recording's sound, the microphone's
// permission) is to come, and a connection still opening would hold up the
// quit that waits for it. Asked once the connection's main loop is made and
// before anything connects: a connection made after the quit has then always
// begun before it, and one begun after it never connects, which is how
// whoever watches the program's connections tells the two apart.
inline bool mayConnect() {
    return !WorkerPools::isStopping();
}

} // namespace platform::pulse
