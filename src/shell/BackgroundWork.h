#pragma once

namespace shell {

// What runs off the main thread, or waits on the network, must be over
// before main() returns: the process's exit tears down the libraries it
// calls (OpenSSL, FFmpeg, Tesseract, the image plugins) while a thread still
// in them crashes. Each piece stops at its next step, so this takes a moment
// only. The quit raised the stop flag as it was asked for
// (app::terminateApplication()), before anything here is waited for: while
// an owner is waited for (the video editors, the recent captures), work
// elsewhere that would begin something (a recording's sound devices and
// movie opened ahead) already sees the quit. The video editors and the
// recent captures stop their own workers; every other pool's work, and the
// global pool's, is waited for by the pools' registry. Main thread, once,
// as the program quits.
void stopBackgroundWork();

} // namespace shell
