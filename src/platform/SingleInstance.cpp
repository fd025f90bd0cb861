#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kReopen = QByteArrayLiteral("reopen\n");
const QByteArray kAcknowledged = QByteArrayLiteral("ok\n");

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent,
                               std::chrono::milliseconds patience)
    : QObject(parent), socketPath_(std::move(socketPath)), patience_(patience) {}

SingleInstance::~SingleInstance() {
    // The socket goes first, so nobody asks a program that holds no lock.
    delete server_;
    server_ = nullptr;
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

QString SingleInstance::defaultSocketPath() {
    const QString socketName = QStringLiteral("vexlin-capture.socket");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime)) {
        return QDir(runtime).filePath(socketName);
    }
    // The temporary folder is shared: a fixed name there could be anyone's,
    // so the socket goes into a folder made for this user, which mkdir
    // creates only where nothing (not even a link) stands.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        return {};
    }
    const QString folder = temporary + QStringLiteral("/vexlin-capture-%1").arg(::geteuid());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    if (!isPrivateFolder(folder)) {
        return {};
    }
    return folder + QLatin1Char('/') + socketName;
}

bool SingleInstance::isPrivateFolder(const QString& folder) {
    struct stat info {};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString SingleInstance::lockPathFor(const QString& socketPath) {
    const QLatin1String suffix(".socket");
    QString path = socketPath;
    if (path.endsWith(suffix)) {
        path.chop(suffix.size());
    }
    return path + QStringLiteral(".lock");
}

SingleInstance::Role SingleInstance::claim() {
    if (!isPrivateFolder(QFileInfo(socketPath_).absolutePath())) {
        // Whatever answers there may be another user's; and a socket of ours
        // there could be replaced by theirs.
        return Role::Primary;
    }
    // Held by another, or not to be had at all: in both cases a program may
    // run, and only its socket can tell. Taken too: the running program's
    // lock file may have been removed (the kernel's lock went with it, not
    // the program), and a program that still listens keeps its socket.
    const Lock lock = tryLock();
    const Role role = handOver(lock == Lock::taken);
    if (role == Role::Primary) {
        listen();
    } else if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        locked_ = false;
    }
    return role;
}

namespace {

// What stands at the lock's name that is not a file we can lock, in words.
QString describeLockProblem(const QString& lockPath, int error) {
    struct stat info {};
    QString what;
    if (::lstat(QFile::encodeName(lockPath).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        what = S_ISDIR(info.st_mode)   ? QStringLiteral("is a folder")
               : S_ISLNK(info.st_mode) ? QStringLiteral("is a link")
                                       : QStringLiteral("is not a file");
    } else {
        what = QStringLiteral("cannot be locked (%1)")
                   .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    return lockPath + QLatin1Char(' ') + what;
}

} // namespace

SingleInstance::Lock SingleInstance::tryLock() {
    const QString lockPath = lockPathFor(socketPath_);
    if (lockFd_ < 0) {
        // Never through a link: one could point anywhere, and a lock taken
        // on what it points to would not be the one the running program
        // holds.
        lockFd_ = ::open(QFile::encodeName(lockPath).constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (lockFd_ < 0) {
            lockProblem_ = describeLockProblem(lockPath, errno);
            return Lock::unavailable;
        }
    }
    // flock, not a lock file with a process id in it: the kernel lets go of
    // it when the holder ends, also by SIGKILL or a crash, and never while it
    // lives, however slow or stopped it is. The descriptor is not inherited
    // by programs we start (O_CLOEXEC), so none of them keeps it.
    for (;;) {
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            lockProblem_.clear();
            return Lock::taken;
        }
        if (errno != EINTR) {
            break;
        }
    }
    if (errno == EWOULDBLOCK) {
        return Lock::heldByAnother;
    }
    lockProblem_ = describeLockProblem(lockPath, errno);
    ::close(lockFd_);
    lockFd_ = -1;
    return Lock::unavailable;
}

namespace {

// Whether the socket file is one this user made; only then is it asked.
bool isOurSocket(const QString& path) {
    struct stat file {};
    return ::lstat(QFile::encodeName(path).constData(), &file) == 0 && S_ISSOCK(file.st_mode) &&
           file.st_uid == ::geteuid();
}

// Whether the process at the other end runs as this user.
bool peerIsUs(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) ==
               0 &&
           peer.uid == ::geteuid();
}

} // namespace

SingleInstance::Role SingleInstance::handOver(bool lockTaken) {
    // A live program holds the lock, or may hold one whose file was replaced
    // since. It may not listen yet (it started a moment ago) or may not
    // answer for a while (stopped, busy, a loaded machine): its socket is
    // never taken from it. One request is sent and waited for; in between
    // the lock is tried again, since a program that ends lets go of it, and
    // then this start takes its place.
    using Clock = std::chrono::steady_clock;
    constexpr int stepMs = 100;
    // With the lock taken, what listens is a program whose lock file was
    // removed only if it answers: one that stays silent holds no lock and is
    // none of ours, and is not waited for as long as a program that does.
    const Clock::time_point deadline =
        Clock::now() + (lockTaken ? std::min(patience_, lockTakenPatience) : patience_);
    QLocalSocket socket;
    bool asked = false;
    for (;;) {
        const Lock lock = lockTaken ? Lock::taken : tryLock();
        if (lock == Lock::taken && !lockTaken) {
            return Role::Primary;
        }
        // Whether nothing of ours listens at the socket now: no socket file
        // of ours, a connection refused, or a peer of another user.
        bool nobodyListens = false;
        if (socket.state() != QLocalSocket::ConnectedState) {
            // Not asked yet, or the connection broke before an answer (the
            // program that had it ended: the lock tells at the next turn).
            asked = false;
            socket.abort();
            nobodyListens = true;
            if (isOurSocket(socketPath_)) {
                socket.connectToServer(socketPath_);
                const bool connected = socket.waitForConnected(stepMs);
                if (connected && peerIsUs(socket)) {
                    nobodyListens = false;
                    socket.write(kReopen);
                    asked = socket.waitForBytesWritten(stepMs);
                } else if (!connected) {
                    // A queue that is full is a program too busy to take the
                    // connection yet, not an absent one.
                    nobodyListens = socket.error() == QLocalSocket::ConnectionRefusedError ||
                                    socket.error() == QLocalSocket::ServerNotFoundError;
                }
                if (!asked) {
                    socket.abort();
                }
            }
        }
        if (asked) {
            // The answer tells that the running program read the request.
            socket.waitForReadyRead(stepMs);
            if (socket.canReadLine()) {
                if (socket.readLine() == kAcknowledged) {
                    return Role::Secondary;
                }
                // Not our program's answer: with the lock, this start runs.
                return lockTaken ? Role::Primary : Role::Unanswered;
            }
        } else if (lockTaken && nobodyListens) {
            return Role::Primary;
        } else if (lock == Lock::unavailable && nobodyListens) {
            // No lock tells whether a program runs, and none answers: this
            // start can neither hand its request over nor know that it is
            // alone, and a second program must never run.
            return Role::LockUnusable;
        } else {
            QThread::msleep(stepMs);
        }
        if (Clock::now() >= deadline) {
            if (lockTaken) {
                return Role::Primary;
            }
            return lock == Lock::unavailable && !asked ? Role::LockUnusable : Role::Unanswered;
        }
    }
}

void SingleInstance::listen() {
    // Only the holder of the lock gets here: whatever socket file is there
    // was left by a program that ended without cleaning up.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(maxOpenConnections);
    if (!server_->listen(socketPath_)) {
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

bool SingleInstance::isListening() const {
    return server_ != nullptr && server_->isListening();
}

void SingleInstance::acceptConnections() {
    // Connections beyond the cap wait in the server's queue, and beyond that
    // in the system's, holding no handle of ours; a second start among them
    // is served once the idle ones ahead of it are dropped.
    while (openConnections_ < maxOpenConnections) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (socket == nullptr) {
            return;
        }
        ++openConnections_;
        connect(socket, &QObject::destroyed, this, [this] {
            --openConnections_;
            // Not from within the socket's destruction.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (server_ != nullptr) {
                        acceptConnections();
                    }
                },
                Qt::QueuedConnection);
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A request is one short line; nothing more is taken in from a
        // client that sends without end.
        socket->setReadBufferSize(4 * kReopen.size() + 64);
        // Dropped whether it said nothing or too little.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(requestTimeoutMs);
        // One request a connection, as a second start makes it. A client
        // that goes on sending (requests it never reads the answers to, or
        // a line without end) is not ours: what it sends after the first
        // line is never read, and it costs neither memory nor a window
        // brought back each time.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, deadline] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            if (socket->readLine() != kReopen) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            // Answered as soon as it is read: the second start then ends
            // knowing that the running program has the request, however long
            // handling it takes (a dialog runs an event loop of its own). The
            // handler runs after this turn, apart from the socket, which may
            // be gone by then. The deadline still drops a client that does
            // not take the answer.
            socket->write(kAcknowledged);
            socket->disconnectFromServer();
            deadline->start(requestTimeoutMs);
            QMetaObject::invokeMethod(this, &SingleInstance::reopenRequested, Qt::QueuedConnection);
        });
    }
}

} // namespace platform
