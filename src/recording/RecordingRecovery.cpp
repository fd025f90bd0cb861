#include "recording/RecordingRecovery.h"

#include "platform/MovieRepair.h"
#include "platform/WorkerPools.h"
#include "recording/RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace recording {

namespace {

const QLatin1String movieSuffix(".mp4");
const QLatin1String gifSuffix(".gif");
const QLatin1String partSuffix(".mp4.part");
const QLatin1String undeliveredSuffix(".undelivered");
// What earlier versions named a movie whose GIF was being made.
const QLatin1String gifSourceSuffix(".mp4.to-gif");
// What a remux writes beside the movie before it is moved into place.
const QLatin1String remuxSuffix(".remux");
// The lock of a program working on a recording (MovieClaim).
const QLatin1String lockSuffix(".lock");

QDateTime beganAt(const QFileInfo& info) {
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

bool renamed(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool linked(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// "<name><shown>" for the hidden ".<name><shown><suffix>", else nothing.
QString shownName(const QString& hidden, const QString& shown, QLatin1String suffix) {
    if (!hidden.startsWith(QLatin1Char('.')) || !hidden.endsWith(shown + suffix) ||
        hidden.size() <= 1 + shown.size() + suffix.size()) {
        return {};
    }
    return hidden.mid(1, hidden.size() - 1 - suffix.size());
}

QString movieNamed(const QString& hidden, QLatin1String suffix) {
    if (!hidden.endsWith(suffix)) {
        return {};
    }
    const QString stem = hidden.left(hidden.size() - suffix.size());
    return stem.size() > 1 && stem.startsWith(QLatin1Char('.')) ? stem.mid(1) + movieSuffix
                                                                : QString();
}

// The recording a hidden name of the working folder belongs to:
// "<name>.mp4" (or .gif) for ".<name>.mp4.part", ".<name>.mp4.undelivered",
// the copy a remux writes beside either, and the lock.
QString recordingOf(QString hidden) {
    for (QLatin1String suffix : {remuxSuffix, lockSuffix}) {
        if (hidden.endsWith(suffix)) {
            hidden = hidden.mid(1).chopped(suffix.size());
        }
    }
    if (hidden.endsWith(gifSourceSuffix)) {
        return movieNamed(hidden, gifSourceSuffix);
    }
    for (QLatin1String suffix : {undeliveredSuffix, QLatin1String(".part")}) {
        if (hidden.startsWith(QLatin1Char('.')) && hidden.endsWith(suffix)) {
            return hidden.mid(1).chopped(suffix.size());
        }
    }
    return hidden;
}

} // namespace

QString undeliveredPathFor(const QString& file) {
    const QFileInfo info(file);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + undeliveredSuffix);
}

QString hideUntilDelivered(const QString& file) {
    const QString hidden = undeliveredPathFor(file);
    if (QFileInfo::exists(hidden) || renamed(file, hidden)) {
        return hidden;
    }
    return file;
}

QString bringOut(const RecoveredMovie& movie) {
    if (movie.waiting == movie.path || sameFile(movie.waiting, movie.path)) {
        return movie.path;
    }
    if (QFileInfo::exists(movie.path)) {
        return movie.waiting;
    }
    // A second name, so that the hidden one stays until the delivery is
    // done; where the file system has no links, moved there.
    if (linked(movie.waiting, movie.path) || renamed(movie.waiting, movie.path)) {
        return movie.path;
    }
    return movie.waiting;
}

void delivered(RecoveredMovie& movie) {
    if (movie.waiting != movie.path && sameFile(movie.waiting, movie.path)) {
        QFile::remove(movie.waiting);
    }
    movie.claim.reset();
}

std::vector<RecoveredMovie> recoverUnfinishedRecordings(const QString& folder,
                                                        const QDateTime& before) {
    std::vector<RecoveredMovie> recovered;
    const QDir dir(folder);
    const QFileInfoList hidden =
        dir.entryInfoList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : hidden) {
        const QString name = info.fileName();
        if (info.lastModified() >= before) {
            continue;
        }
        if (name.endsWith(remuxSuffix)) {
            // Unless another program is writing it now.
            if (const auto claim = MovieClaim::take(dir.filePath(recordingOf(name)))) {
                QFile::remove(info.absoluteFilePath());
            }
            continue;
        }
        auto format = app::Recording::Format::video;
        QString movie = shownName(name, movieSuffix, undeliveredSuffix);
        if (movie.isEmpty()) {
            movie = movieNamed(name, gifSourceSuffix);
        }
        if (movie.isEmpty()) {
            movie = shownName(name, gifSuffix, undeliveredSuffix);
            format = app::Recording::Format::gif;
        }
        if (movie.isEmpty()) {
            continue;
        }
        std::shared_ptr<MovieClaim> claim = MovieClaim::take(dir.filePath(movie));
        if (!claim || !QFileInfo::exists(info.absoluteFilePath())) {
            continue; // another program's, or delivered by it meanwhile
        }
        // Shown under its name already, as the same file: its delivery was
        // cut off.
        if (!dir.exists(movie) || sameFile(info.absoluteFilePath(), dir.filePath(movie))) {
            recovered.push_back({info.absoluteFilePath(), dir.filePath(movie), beganAt(info),
                                 format, std::move(claim)});
        }
    }
    for (const QFileInfo& info : hidden) {
        if (platform::WorkerPools::isStopping()) {
            break; // the program quits: what is left waits for its next start
        }
        const QString name = info.fileName();
        const QString movieName = movieNamed(name, partSuffix);
        if (movieName.isEmpty() || info.lastModified() >= before) {
            continue;
        }
        const QString part = info.absoluteFilePath();
        const QString movie = dir.filePath(movieName);
        const QString undelivered = undeliveredPathFor(movie);
        const QDateTime date = beganAt(info);
        // Another program's recording (being written, or recovered), or
        // one it has finished meanwhile: left to it.
        std::shared_ptr<MovieClaim> claim = MovieClaim::take(movie);
        if (!claim || !QFileInfo::exists(part)) {
            continue;
        }
        if (QFileInfo::exists(undelivered)) {
            // Cut off after its movie was made again: that one is taken.
            QFile::remove(part);
            continue;
        }
        if (QFileInfo::exists(movie)) {
            // Cut off after the finished movie was in place, before the
            // working movie was let go of: it was never delivered.
            QFile::remove(part);
            recovered.push_back({movie, movie, date, app::Recording::Format::video, claim});
            continue;
        }
        const std::optional<platform::WholeFragments> kept =
            platform::keepWholeFragments(part, &platform::WorkerPools::stopping());
        if (platform::WorkerPools::isStopping()) {
            break; // looked through in part: left as it was
        }
        if (!kept || !kept->isFragmented) {
            QFile::remove(part);
            continue;
        }
        if (platform::remuxWithIndexInFront(part, undelivered, 0,
                                            &platform::WorkerPools::stopping())) {
            if (platform::WorkerPools::isStopping()) {
                break; // the working movie stays whole for the next start
            }
            // No room for a second copy: the fragments are the movie.
            if (!renamed(part, undelivered)) {
                QFile::remove(part);
                continue;
            }
        } else {
            QFile::remove(part);
        }
        recovered.push_back({undelivered, movie, date, app::Recording::Format::video, claim});
    }
    // Locks left by programs that ended: gone unless a program holds them.
    for (const QFileInfo& info : hidden) {
        if (info.fileName().endsWith(lockSuffix)) {
            MovieClaim::take(dir.filePath(recordingOf(info.fileName())));
        }
    }
    return recovered;
}

} // namespace recording
