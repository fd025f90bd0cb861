#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace recording {

// A finished movie the program ended before it delivered, found again.
struct RecoveredMovie {
    QString waiting; // where it is: a hidden name in the working folder, or `path`
    QString path;    // <name>.mp4 in the working folder, the name it is delivered under
    QDateTime date;  // when its recording began, as near as the file tells
};

// The hidden name a finished movie waits under until it is delivered (while
// its GIF is made, or when the program ends before its delivery): the next
// start finds it there and delivers it, as it does a cut-off recording's.
QString undeliveredPathFor(const QString& movie);

// Gives `movie` the name it is delivered under and says where it is then.
// On the main thread, in the same turn as its delivery: a program that ends
// before that still finds it hidden at its next start.
QString bringOut(const RecoveredMovie& movie);

// Finds what recordings the program did not deliver left in `folder`: each
// hidden working movie ".<name>.mp4.part" of a recording cut off (the
// program killed, the X server gone) is cut back to its whole fragments and
// written as an undelivered movie (undeliveredPathFor()) with its index in
// front (or, without room for that, renamed there as it is: it plays all the
// same); an undelivered movie is taken as it is, and so is a finished movie
// beside the working movie it was made from (the program ended before it
// let go of that). A working movie without a whole fragment, and
// half-written copies of a finish that was cut off, are removed: nothing
// unplayable stays. Files written after `before` (a recording of this run,
// started meanwhile) are left alone. Once the program quits
// (platform::WorkerPools) the working movie being written again is left as
// it was, and those not yet begun too, for its next start. Blocking: off the
// main thread.
std::vector<RecoveredMovie> recoverUnfinishedRecordings(const QString& folder,
                                                        const QDateTime& before);

} // namespace recording
