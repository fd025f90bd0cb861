#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

namespace platform {

// One running program per user. The running program holds a lock on a file
// beside its socket for as long as it lives (the kernel lets go of it when
// the process ends, however it ends), so a start that cannot take the lock
// knows that a live program runs, however slowly it answers. Such a start
// asks the running program over the socket to reopen (the way a relaunch of
// a running application does) and then leaves; only a start that holds the
// lock listens, removing a socket file a dead program left first. A start
// that can neither take nor make the lock (a folder or a link stands at its
// name) cannot tell whether a program runs: it asks at the socket all the
// same, and ends when nobody of ours answers there. Even a start that takes
// the lock asks at the socket first: the lock file may have been removed
// while a program ran, taking nothing from that program but its lock.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process is the running program; reopen requests arrive here.
        Primary,
        // Another process runs and has been asked to reopen.
        Secondary,
        // Another process runs (it holds the lock) but did not take the
        // request within the patience: this start must end all the same.
        Unanswered,
        // The lock can be neither taken nor made (lockProblem() says why)
        // and no program of ours answers at the socket. One may run all the
        // same, holding a lock file that was replaced after it took it, so
        // this start must end.
        LockUnusable,
    };

    // How long a second start waits for a running program that holds the
    // lock to take its request: long enough for a program held up by a
    // loaded machine or a long piece of work, short enough that a program
    // stopped for good does not leave the start hanging.
    static constexpr std::chrono::milliseconds defaultPatience{30000};
    // How long a start that took the lock waits for what listens at the
    // socket to answer before it takes the socket.
    static constexpr std::chrono::milliseconds lockTakenPatience{2000};

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr,
                            std::chrono::milliseconds patience = defaultPatience);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/vexlin-capture.socket; without a private runtime
    // folder, the same name in a folder of our own in the temporary folder,
    // vexlin-capture-UID, made for this user alone. Empty when no such folder
    // can be had: the program then runs without the channel.
    static QString defaultSocketPath();
    // Whether `folder` is itself a folder (a link does not count) that this
    // user owns and nobody else may enter or write: only there does a socket
    // name mean that this user put the socket there.
    static bool isPrivateFolder(const QString& folder);
    // The file whose lock the running program holds: the socket's name with
    // ".lock" instead of ".socket" (or added).
    static QString lockPathFor(const QString& socketPath);

    // Takes the lock and the socket, or hands a reopen request to the process
    // that holds the lock, or to whichever program of ours answers at the
    // socket when the lock cannot be had. Where no channel can be had at all
    // (a folder others can write, a path too long for a socket) this process
    // still runs as the primary one, only without the channel.
    Role claim();
    // Why the lock could not be had, for a start that ends as LockUnusable:
    // the lock's path and what stands there ("… is a folder").
    QString lockProblem() const { return lockProblem_; }

    bool isListening() const;
    bool holdsLock() const { return locked_; }

    // A client has this long to send its request before it is dropped, and
    // at most this many are served at once while as many more wait their
    // turn. A second start needs one connection for a moment, so neither
    // limit is felt by it, while a flood of idle connections cannot pile up
    // handles. A connection carries one request: what follows it is never
    // read.
    static constexpr int requestTimeoutMs = 1000;
    static constexpr int maxOpenConnections = 8;
    // The connections held now.
    int openConnections() const { return openConnections_; }

Q_SIGNALS:
    void reopenRequested();

private:
    enum class Lock { taken, heldByAnother, unavailable };
    Lock tryLock();
    // Asks the program that listens at the socket to reopen. With the lock
    // taken, the first finding that nobody listens makes this start the
    // running program; without it, only taking the lock does.
    Role handOver(bool lockTaken);
    void listen();
    void acceptConnections();

    QString socketPath_;
    std::chrono::milliseconds patience_;
    int lockFd_ = -1;
    bool locked_ = false;
    QString lockProblem_;
    QLocalServer* server_ = nullptr;
    int openConnections_ = 0;
};

} // namespace platform
