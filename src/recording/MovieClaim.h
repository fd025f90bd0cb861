#pragma once

#include <QString>

#include <memory>

namespace recording {

// A recording of the working folder held by this program, from its working
// movie to its delivery: while it is held no other program over the same
// folder (another login of the same user, with the home shared) recovers
// it, writes it or delivers it. The hold is a lock on a hidden file beside
// the recording (".<name>.lock"), which goes with the last claim; a program
// that ends lets go of it with its files. Within one program all claims on
// a recording share one hold.
class MovieClaim {
public:
    // Claims the recording delivered as `recording` (<folder>/<name>.mp4 or
    // .gif), or nothing when another program holds it (or the lock cannot
    // be made).
    static std::shared_ptr<MovieClaim> take(const QString& recording);

    ~MovieClaim();
    MovieClaim(const MovieClaim&) = delete;
    MovieClaim& operator=(const MovieClaim&) = delete;

private:
    explicit MovieClaim(QString lockPath) : lockPath_(std::move(lockPath)) {}

    const QString lockPath_;
};

} // namespace recording
