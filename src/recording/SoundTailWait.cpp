#include "recording/SoundTailWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <utility>

namespace recording {

struct SoundTailWait::State {
    SoundTailWait* owner = nullptr;
    HeardAll heardAll;
    Finish finish;
    QElapsedTimer waited;
};

SoundTailWait::SoundTailWait(int limitMs, int stepMs) : limitMs_(limitMs), stepMs_(stepMs) {}

SoundTailWait::~SoundTailWait() = default;

void SoundTailWait::begin(HeardAll heardAll, Finish finish) {
    state_ = std::make_shared<State>();
    state_->owner = this;
    state_->heardAll = std::move(heardAll);
    state_->finish = std::move(finish);
    state_->waited.start();
    look(state_);
}

SoundTailWait::Finish SoundTailWait::take() {
    if (!state_) {
        return {};
    }
    Finish finish = std::move(state_->finish);
    state_.reset();
    return finish;
}

void SoundTailWait::look(const std::weak_ptr<State>& weak) {
    const std::shared_ptr<State> state = weak.lock();
    if (!state) {
        return; // taken, or its owner went
    }
    SoundTailWait* owner = state->owner;
    if (state->heardAll() || state->waited.elapsed() >= owner->limitMs_) {
        // Taken out of the wait before it runs: the finish may let go of the
        // owner, and with it everything the wait holds.
        const Finish finish = owner->take();
        finish();
        return;
    }
    QTimer::singleShot(owner->stepMs_, qApp, [weak] { look(weak); });
}

} // namespace recording
