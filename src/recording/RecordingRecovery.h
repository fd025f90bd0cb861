#pragma once

#include "app/Recording.h"
#include "recording/MovieClaim.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace recording {

// A finished recording the program has not delivered yet: found again at a
// start, or waiting for its delivery in this run.
struct RecoveredMovie {
    QString waiting; // where it is: a hidden name in the working folder, or `path`
    QString path;    // <name>.mp4 (or .gif) in the working folder, the name it is delivered under
    QDateTime date;  // when its recording began, as near as the file tells
    app::Recording::Format format = app::Recording::Format::video;
    // Held until it is delivered: no other program takes it meanwhile.
    std::shared_ptr<MovieClaim> claim;
};

// The hidden name a finished recording waits under until it is delivered
// (".<name>.mp4.undelivered" for "<name>.mp4"): whatever ends the program
// before its delivery, the next start finds it there and delivers it, as it
// does a cut-off recording's.
QString undeliveredPathFor(const QString& file);

// Puts `file` under its hidden name unless it is there already; says where
// it is then.
QString hideUntilDelivered(const QString& file);

// Gives the movie the name it is delivered under as well, and says where it
// is then. Its hidden name stays until delivered() (a program killed while
// it is delivered leaves it for the next start). On the main thread, in the
// same turn as its delivery.
QString bringOut(const RecoveredMovie& movie);
// Once the movie is delivered: its hidden name goes, and its claim.
void delivered(RecoveredMovie& movie);

// Finds what recordings the program did not deliver left in `folder`: each
// hidden working movie ".<name>.mp4.part" of a recording cut off (the
// program killed, the X server gone) is cut back to its whole fragments and
// written as an undelivered movie (undeliveredPathFor()) with its index in
// front (or, without room for that, renamed there as it is: it plays all the
// same); an undelivered movie or GIF is taken as it is (also when its
// delivery was cut off after it was brought out), and so is a finished movie
// beside the working movie it was made from (the program ended before it
// let go of that). A working movie without a whole fragment, and
// half-written copies of a finish that was cut off, are removed: nothing
// unplayable stays. Files written after `before` (a recording of this run,
// started meanwhile) are left alone, and so is every recording another
// program over the same folder holds (MovieClaim): each is taken once,
// whichever program gets it. Once the program quits
// (platform::WorkerPools) it stops at once, wherever it is (looking through
// a working movie's fragments, or writing it again: keepWholeFragments() and
// remuxWithIndexInFront() give up inside their reads and writes), and leaves
// that working movie as it was, and those not yet begun too, for its next
// start. Blocking: off the main thread.
std::vector<RecoveredMovie> recoverUnfinishedRecordings(const QString& folder,
                                                        const QDateTime& before);

} // namespace recording
