#pragma once

#include <functional>
#include <memory>

namespace recording {

// The finish of a recording that waits for the sound of its stop's moment:
// the sound server hands that sound over tens of milliseconds after the
// pictures end, so the finish looks at once, then every few milliseconds,
// until every track has been heard up to the stop or the wait has run out.
// The finish runs once, on the main thread, and may let go of this wait (and
// the recorder that holds it) as it runs. Main thread only.
class SoundTailWait {
public:
    using HeardAll = std::function<bool()>;
    using Finish = std::function<void()>;

    SoundTailWait(int limitMs, int stepMs);
    // A finish still waiting is dropped: take() it first to run it.
    ~SoundTailWait();
    SoundTailWait(const SoundTailWait&) = delete;
    SoundTailWait& operator=(const SoundTailWait&) = delete;

    // Looks now: runs `finish` before returning when all has been heard,
    // else once it has been or the wait has run out. One wait at a time.
    void begin(HeardAll heardAll, Finish finish);
    bool isWaiting() const { return state_ != nullptr; }
    // The finish still waiting, no longer waited for; empty when none is.
    Finish take();

private:
    struct State;
    static void look(const std::weak_ptr<State>& weak);

    int limitMs_;
    int stepMs_;
    std::shared_ptr<State> state_;
};

} // namespace recording
