#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace platform {

// A movie being recorded is written as fragmented MPEG-4: an empty index up
// front, then a fragment (its own small index and its data) every second or
// so. Whatever stops the writing (a crash, a full disk, a lost X server)
// leaves every fragment finished before it playable.

// What cutting a fragmented movie back to its whole fragments left.
struct WholeFragments {
    bool isFragmented = false; // an MPEG-4 file with an index and fragments
    int fragments = 0;         // whole fragments kept
    std::int64_t size = 0;     // the file's length afterwards
};

// Cuts the file at `path` back to its last whole fragment (a fragment whose
// data was only partly written, or a box cut off, goes). Needs no free space:
// the file only gets shorter. Nothing when the file cannot be read or cut,
// or once `*giveUp` is set (the program quits): it stops between two boxes
// and leaves the file as it was.
std::optional<WholeFragments> keepWholeFragments(const QString& path,
                                                 const std::atomic<bool>* giveUp = nullptr);

// Writes the movie at `from` again into `to` as one ordinary MPEG-4 file with
// its index in front (players can start before reading it all), without
// encoding anything again. `packets`, when known, is the number of samples of
// all tracks: room for the index is then kept at the start and the data is
// written once; otherwise it is moved once more at the end. The movie is
// written beside `to` under a hidden temporary name and moved there only when
// complete. Once `*giveUp` is set (the program quits) it stops at once,
// wherever it is (reading the movie's index, copying its samples, moving the
// index to the front at the end: each read and write looks at it), and
// leaves nothing at `to`: `from` is as it was. Nothing on success, else why
// not.
std::optional<QString> remuxWithIndexInFront(const QString& from, const QString& to,
                                             std::int64_t packets = 0,
                                             const std::atomic<bool>* giveUp = nullptr);

} // namespace platform
