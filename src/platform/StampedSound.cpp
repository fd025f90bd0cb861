/*
 * Stamps each piece read from one record stream with a host time through an AudioClock and passes
 * pieces and holes on in the order they came. While the clock is unsettled, or anything already
 * waits, new entries queue in waiting_, and release empties that queue only once the clock reports
 * settled.
 */
#include "platform/StampedSound.h"

namespace platform {

void StampedSound::add(HostTime arrived, std::span<const float> samples, std::int64_t waiting,
                       const Piece& piece, const Hole& hole) {
    const auto frames = std::int64_t(samples.size()) / channels_;
    if (frames <= 0) {
        return;
    }
    // When the clock reports quietAgain, whatever waits is settled and sent out before the new
    // piece is positioned, so older pieces still go first.
    if (clock_.quietAgain(arrived, frames, waiting)) {
        flush(piece, hole);
    }
    const std::int64_t position = clock_.take(arrived, frames, waiting);
    if (waiting_.empty() && clock_.settled()) {
        piece(clock_.timeOf(position), samples);
        return;
    }
    // A queued piece keeps only its clock position; it gets its time from timeOf when released,
    // from the clock as it then stands.
    waiting_.push_back({position, std::vector<float>(samples.begin(), samples.end()), 0});
    release(piece, hole);
}

void StampedSound::lose(std::int64_t frames, const Piece& piece, const Hole& hole) {
    if (frames <= 0) {
        return;
    }
    clock_.skip(frames);
    if (waiting_.empty()) {
        hole(frames);
        return;
    }
    // A hole waits as an entry with no samples, which release tells apart by its empty sample
    // list; queued pieces always hold at least one frame.
    waiting_.push_back({0, {}, frames});
    release(piece, hole);
}

void StampedSound::flush(const Piece& piece, const Hole& hole) {
    clock_.settle();
    release(piece, hole);
}

void StampedSound::release(const Piece& piece, const Hole& hole) {
    if (!clock_.settled()) {
        return;
    }
    while (!waiting_.empty()) {
        const Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.samples.empty()) {
            hole(next.lost);
        } else {
            piece(clock_.timeOf(next.position), next.samples);
        }
    }
}

} // namespace platform
