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

void delivered(const RecoveredMovie& movie) {
    if (movie.waiting != movie.path && sameFile(movie.waiting, movie.path)) {
        QFile::remove(movie.waiting);
    }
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
            QFile::remove(info.absoluteFilePath());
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
        // Shown under its name already, as the same file: its delivery was
        // cut off.
        if (!dir.exists(movie) || sameFile(info.absoluteFilePath(), dir.filePath(movie))) {
            recovered.push_back(
                {info.absoluteFilePath(), dir.filePath(movie), beganAt(info), format});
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
        if (QFileInfo::exists(undelivered)) {
            // Cut off after its movie was made again: that one is taken.
            QFile::remove(part);
            continue;
        }
        if (QFileInfo::exists(movie)) {
            // Cut off after the finished movie was in place, before the
            // working movie was let go of: it was never delivered.
            QFile::remove(part);
            recovered.push_back({movie, movie, date});
            continue;
        }
        const std::optional<platform::WholeFragments> kept = platform::keepWholeFragments(part);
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
        recovered.push_back({undelivered, movie, date});
    }
    return recovered;
}

} // namespace recording
