#include "recording/MovieClaim.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recording {

namespace {

// The program's holds, by lock file: the locked file and how many claims
// share it. Taken and let go of under its mutex, so that a claim let go of
// on one thread never refuses one taken on another as if another program
// held it.
struct Hold {
    int fd = -1;
    int claims = 0;
};

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<QString, Hold>& registry() {
    static std::map<QString, Hold> holds;
    return holds;
}

QString lockPathFor(const QString& recording) {
    const QFileInfo info(recording);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

constexpr int heldElsewhere = -1;
constexpr int noLock = -2;

// The lock file, opened and locked, still under its name (one let go of
// meanwhile was removed: its lock holds nothing); heldElsewhere when another
// program holds it, noLock when none can be made there.
int lockedFile(const QByteArray& path) {
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return noLock;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return heldElsewhere;
        }
        struct stat opened = {};
        struct stat named = {};
        if (::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            return fd;
        }
        ::close(fd);
    }
}

} // namespace

std::shared_ptr<MovieClaim> MovieClaim::take(const QString& recording) {
    const QString lockPath = lockPathFor(recording);
    std::lock_guard lock(registryMutex());
    const auto held = registry().find(lockPath);
    if (held == registry().end()) {
        const int fd = lockedFile(QFile::encodeName(lockPath));
        if (fd == heldElsewhere) {
            return nullptr;
        }
        // Where no lock can be made (a folder that cannot be written) no
        // program writes or recovers anything either: nothing to hold.
        registry()[lockPath] = Hold{std::max(fd, -1), 1};
    } else {
        ++held->second.claims;
    }
    return std::shared_ptr<MovieClaim>(new MovieClaim(lockPath));
}

MovieClaim::~MovieClaim() {
    std::lock_guard lock(registryMutex());
    const auto held = registry().find(lockPath_);
    if (held == registry().end() || --held->second.claims > 0) {
        return;
    }
    // Removed while locked: whoever opened it meanwhile finds it gone once
    // it gets the lock, and makes another.
    if (held->second.fd >= 0) {
        ::unlink(QFile::encodeName(lockPath_).constData());
        ::close(held->second.fd);
    }
    registry().erase(held);
}

} // namespace recording
