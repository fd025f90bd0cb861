#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace recording {

// A movie a recording left unfinished, made whole again.
struct RecoveredMovie {
    QString path;   // <name>.mp4 in the working folder
    QDateTime date; // when its recording began, as near as the file tells
};

// The hidden name a finished movie waits under while its GIF is made: a
// program that ends meanwhile finds it at its next start and delivers the
// movie, as it does a cut-off recording's.
QString gifSourcePathFor(const QString& movie);

// Finishes what recordings cut off (the program killed, the X server gone)
// left in `folder`: each hidden working movie ".<name>.mp4.part" is cut back
// to its whole fragments and written as "<name>.mp4" with its index in front
// (or, without room for that, renamed there as it is: it plays all the same).
// A movie whose GIF was being made (gifSourcePathFor) is renamed back and
// recovered as it is. A working movie without a whole fragment, and
// half-written copies of a finish that was cut off, are removed: nothing
// unplayable stays. Files written after `before` (a recording of this run,
// started meanwhile) are left alone. Once the program quits
// (platform::WorkerPools) the working movies not yet begun are left for its
// next start. Blocking: off the main thread.
std::vector<RecoveredMovie> recoverUnfinishedRecordings(const QString& folder,
                                                        const QDateTime& before);

} // namespace recording
