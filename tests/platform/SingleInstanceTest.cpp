#include "platform/SingleInstance.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Role = platform::SingleInstance::Role;
using namespace std::chrono_literals;

// The identity of the file at path (0 when there is none), to tell whether a
// socket was replaced.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The running program lives on its own thread with its own event loop, as it
// would in its own process, so that a second start can talk to it from here.
class RunningProgram {
public:
    explicit RunningProgram(const QString& socket) {
        thread_.start();
        instance_ = std::make_unique<platform::SingleInstance>(socket);
        instance_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            instance_.get(), [this] { role_ = instance_->claim(); }, Qt::BlockingQueuedConnection);
        QObject::connect(
            instance_.get(), &platform::SingleInstance::reopenRequested, instance_.get(),
            [this] { ++reopens_; }, Qt::DirectConnection);
    }
    ~RunningProgram() {
        QMetaObject::invokeMethod(
            instance_.get(), [this] { instance_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    Role role() const { return role_; }
    int reopens() const { return reopens_.load(); }
    // Holds the program's thread for a while, as SIGSTOP or a long piece of
    // work on the main thread holds the real program; returns at once.
    void stall(std::chrono::milliseconds length) {
        QMetaObject::invokeMethod(
            instance_.get(), [length] { QThread::msleep(length.count()); }, Qt::QueuedConnection);
    }
    int openConnections() const {
        int open = 0;
        QMetaObject::invokeMethod(
            instance_.get(), [&] { open = instance_->openConnections(); },
            Qt::BlockingQueuedConnection);
        return open;
    }

private:
    QThread thread_;
    std::unique_ptr<platform::SingleInstance> instance_;
    std::atomic<int> reopens_{0};
    Role role_ = Role::Secondary;
};

// A start beside `first` hands it its request and ends, leaving the socket
// `first` listens at in place; `first` has then had `reopens` requests.
void expectHandedOver(const QString& socket, const RunningProgram& first, ino_t listening,
                      int reopens) {
    platform::SingleInstance second(socket);
    EXPECT_EQ(second.claim(), Role::Secondary);
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(second.holdsLock());
    EXPECT_EQ(inodeOf(socket), listening);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.reopens() == reopens; }, 5000));
}

TEST(SingleInstance, SecondStartAsksTheRunningProgramToReopen) {
    testsupport::TempDir dir;
    const QString socket = dir.file(QStringLiteral("app.socket"));
    RunningProgram first(socket);
    ASSERT_EQ(first.role(), Role::Primary);

    for (int start = 1; start <= 2; ++start) {
        platform::SingleInstance second(socket);
        EXPECT_EQ(second.claim(), Role::Secondary);
        EXPECT_FALSE(second.isListening());
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.reopens() == start; }, 2000));
    }
}

// A running program that does not answer for a while (stopped with SIGSTOP,
// decoding a large picture, a machine at a load of 40) keeps its socket: the
// second start waits for it and ends once it has the request.
TEST(SingleInstance, ASlowProgramKeepsItsSocketAndGetsTheRequest) {
    testsupport::TempDir dir;
    const QString socket = dir.file(QStringLiteral("app.socket"));
    RunningProgram first(socket);
    ASSERT_EQ(first.role(), Role::Primary);
    const ino_t listening = inodeOf(socket);
    ASSERT_NE(listening, 0u);

    first.stall(3s);
    platform::SingleInstance second(socket);
    EXPECT_EQ(second.claim(), Role::Secondary);
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(second.holdsLock());
    EXPECT_EQ(inodeOf(socket), listening);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.reopens() == 1; }, 5000));
}

// One that does not answer within the patience is still not replaced: the
// start ends and says so (main prints it), and the program keeps its socket
// for the next start.
TEST(SingleInstance, AProgramThatDoesNotAnswerInTimeIsNotReplaced) {
    testsupport::TempDir dir;
    const QString socket = dir.file(QStringLiteral("app.socket"));
    RunningProgram first(socket);
    ASSERT_EQ(first.role(), Role::Primary);
    const ino_t listening = inodeOf(socket);

    first.stall(2s);
    {
        platform::SingleInstance impatient(socket, nullptr, 300ms);
        EXPECT_EQ(impatient.claim(), Role::Unanswered);
        EXPECT_FALSE(impatient.isListening());
        EXPECT_FALSE(impatient.holdsLock());
    }
    EXPECT_EQ(inodeOf(socket), listening);
    platform::SingleInstance later(socket);
    EXPECT_EQ(later.claim(), Role::Secondary);
    EXPECT_EQ(inodeOf(socket), listening);
}

// Ten starts at the same moment: one runs, the nine others hand it their
// request and end.
TEST(SingleInstance, SimultaneousStartsLeaveOneProgram) {
    testsupport::TempDir dir;
    const QString socket = dir.file(QStringLiteral("app.socket"));
    constexpr int starts = 10;
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<platform::SingleInstance>> instances;
    std::vector<std::atomic<int>> roles(starts);
    std::atomic<int> reopens{0};
    std::atomic<int> ready{0};
    for (int i = 0; i < starts; ++i) {
        threads.push_back(std::make_unique<QThread>());
        threads.back()->start();
        instances.push_back(std::make_unique<platform::SingleInstance>(socket));
        instances.back()->moveToThread(threads.back().get());
        QObject::connect(
            instances.back().get(), &platform::SingleInstance::reopenRequested,
            instances.back().get(), [&] { ++reopens; }, Qt::DirectConnection);
        roles[i] = -1;
    }
    // Each claims on its own thread as soon as all are ready.
    for (int i = 0; i < starts; ++i) {
        QMetaObject::invokeMethod(
            instances[i].get(),
            [&, i] {
                ++ready;
                while (ready.load() < starts) {
                    QThread::yieldCurrentThread();
                }
                roles[i] = int(instances[i]->claim());
            },
            Qt::QueuedConnection);
    }
    const auto claimed = [&] {
        for (const auto& role : roles) {
            if (role.load() < 0) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(claimed, 60000));
    int primaries = 0;
    int secondaries = 0;
    for (int i = 0; i < starts; ++i) {
        primaries += roles[i].load() == int(Role::Primary) ? 1 : 0;
        secondaries += roles[i].load() == int(Role::Secondary) ? 1 : 0;
    }
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(secondaries, starts - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.load() == starts - 1; }, 10000));
    for (int i = 0; i < starts; ++i) {
        QMetaObject::invokeMethod(
            instances[i].get(), [&, i] { instances[i].reset(); }, Qt::BlockingQueuedConnection);
        threads[i]->quit();
        threads[i]->wait();
    }
}

// A socket file at `path` that refuses every connection: bound, never
// listened on, as a program leaves it between binding and listening, or a
// killed one leaves it for good once its descriptor is gone. Returns the
// bound descriptor, -1 on failure. Only calls that are safe after fork().
int bindWithoutListening(const char* path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || std::strlen(path) >= sizeof(address.sun_path)) {
        return -1;
    }
    std::strcpy(address.sun_path, path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isSocket(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Holds the lock of `socket` in a child process until it is killed, as a
// running program of another process does; with a bound socket, the child
// also holds that socket, bound at the socket's path but not listening, as
// a program does for a moment between the two.
class LockHolder {
public:
    enum class Socket { none, boundNotListening };

    explicit LockHolder(const QString& socket, Socket socketKind = Socket::none) {
        const QByteArray lock = QFile::encodeName(platform::SingleInstance::lockPathFor(socket));
        const QByteArray socketPath = QFile::encodeName(socket);
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0600);
            bool ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            if (socketKind == Socket::boundNotListening) {
                ok = ok && bindWithoutListening(socketPath.constData()) >= 0;
            }
            const char answer = ok ? '1' : '0';
            (void)!::write(ready[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        pid_ = child;
        ::close(ready[1]);
        char answer = '0';
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, '1');
        ::close(ready[0]);
    }
    ~LockHolder() { kill(); }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// The lock goes with its holder, however it ends: a socket file left by a
// program killed with SIGKILL is taken over by the next start, while one
// whose holder lives is left alone even when nobody listens on it, be it a
// real socket that refuses connections or a plain file.
TEST(SingleInstance, TheLockGoesWithAKilledProgram) {
    for (const bool realSocket : {true, false}) {
        SCOPED_TRACE(realSocket ? "a bound socket nobody listens on" : "a plain file");
        testsupport::TempDir dir;
        const QString socket = dir.file(QStringLiteral("app.socket"));
        if (!realSocket) {
            testsupport::writeAll(socket, "left behind");
        }
        LockHolder holder(socket, realSocket ? LockHolder::Socket::boundNotListening
                                             : LockHolder::Socket::none);
        const ino_t left = inodeOf(socket);
        ASSERT_NE(left, 0u);
        ASSERT_EQ(isSocket(socket), realSocket);
        {
            platform::SingleInstance start(socket, nullptr, 300ms);
            EXPECT_EQ(start.claim(), Role::Unanswered);
            EXPECT_FALSE(start.isListening());
            EXPECT_FALSE(start.holdsLock());
        }
        EXPECT_EQ(inodeOf(socket), left);
        EXPECT_EQ(isSocket(socket), realSocket);

        holder.kill();
        platform::SingleInstance next(socket);
        EXPECT_EQ(next.claim(), Role::Primary);
        EXPECT_TRUE(next.isListening());
        EXPECT_TRUE(next.holdsLock());
    }
}

// Something that is no file stands where the lock belongs, put there while a
// program ran or after: the running program keeps the lock it took on the
// file that was there, so a start that can neither take nor make the lock
// still reaches it through its socket; with nobody there, the start ends
// and says why, leaving everything as it was, since a program may run all
// the same.
TEST(SingleInstance, ALockThatIsNoFileNeverMakesASecondProgram) {
    struct Case {
        const char* name;
        const char* problem;
        std::function<bool(const QString& lock, const QString& dir)> put;
    };
    const Case cases[] = {
        {"a folder", "is a folder",
         [](const QString& lock, const QString&) { return QDir().mkdir(lock); }},
        {"a dangling link", "is a link",
         [](const QString& lock, const QString& dir) {
             return QFile::link(dir + QStringLiteral("/nowhere"), lock);
         }},
        {"a link to a file", "is a link",
         [](const QString& lock, const QString& dir) {
             testsupport::writeAll(dir + QStringLiteral("/elsewhere"), "");
             return QFile::link(dir + QStringLiteral("/elsewhere"), lock);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const QString socket = dir.file(QStringLiteral("app.socket"));
        const QString lock = platform::SingleInstance::lockPathFor(socket);
        {
            RunningProgram first(socket);
            ASSERT_EQ(first.role(), Role::Primary);
            const ino_t listening = inodeOf(socket);
            ASSERT_TRUE(QFile::remove(lock));
            ASSERT_TRUE(c.put(lock, dir.path()));

            expectHandedOver(socket, first, listening, 1);
        }

        // Nobody runs: no socket file at all, then one left behind that
        // refuses connections.
        const ino_t lockThing = inodeOf(lock);
        for (const bool leftSocket : {false, true}) {
            SCOPED_TRACE(leftSocket ? "a socket left behind" : "no socket");
            if (leftSocket) {
                const int bound = bindWithoutListening(QFile::encodeName(socket).constData());
                ASSERT_GE(bound, 0);
                ::close(bound);
            }
            const ino_t left = inodeOf(socket);
            ASSERT_EQ(left != 0, leftSocket);
            platform::SingleInstance start(socket);
            EXPECT_EQ(start.claim(), Role::LockUnusable);
            EXPECT_FALSE(start.isListening());
            EXPECT_FALSE(start.holdsLock());
            EXPECT_EQ(start.lockProblem(), lock + QLatin1Char(' ') + QLatin1String(c.problem));
            EXPECT_EQ(inodeOf(socket), left);
            EXPECT_EQ(inodeOf(lock), lockThing);
        }
    }
}

// The lock file removed while a program runs, and perhaps made again as a
// plain file: the program holds its lock on a file that is gone, so the next
// start takes the new one, and finds the program at its socket all the same.
TEST(SingleInstance, ALockFileRemovedWhileAProgramRunsNeverMakesASecondProgram) {
    for (const bool madeAgain : {false, true}) {
        SCOPED_TRACE(madeAgain ? "made again" : "removed");
        testsupport::TempDir dir;
        const QString socket = dir.file(QStringLiteral("app.socket"));
        const QString lock = platform::SingleInstance::lockPathFor(socket);
        {
            RunningProgram first(socket);
            ASSERT_EQ(first.role(), Role::Primary);
            const ino_t listening = inodeOf(socket);
            ASSERT_TRUE(QFile::remove(lock));
            if (madeAgain) {
                testsupport::writeAll(lock, "");
            }
            for (int start = 1; start <= 2; ++start) {
                expectHandedOver(socket, first, listening, start);
            }
        }
        // With that program gone, the next start runs.
        platform::SingleInstance next(socket);
        EXPECT_EQ(next.claim(), Role::Primary);
        EXPECT_TRUE(next.isListening());
        EXPECT_TRUE(next.holdsLock());
    }
}

TEST(SingleInstance, IdleConnectionsAreCappedAndDropped) {
    testsupport::TempDir dir;
    const QString socket = dir.file(QStringLiteral("app.socket"));
    RunningProgram first(socket);
    ASSERT_EQ(first.role(), Role::Primary);

    // Connections that never say anything, three times the cap, and one
    // that sends half a request.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 3 * platform::SingleInstance::maxOpenConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(socket);
        ASSERT_TRUE(idle.back()->waitForConnected(2000)) << i;
    }
    idle.back()->write("reo");
    ASSERT_TRUE(idle.back()->waitForBytesWritten(2000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return first.openConnections() == platform::SingleInstance::maxOpenConnections; },
        2000));

    // Every one is dropped by the program; never more than the cap at once.
    for (const auto& client : idle) {
        EXPECT_LE(first.openConnections(), platform::SingleInstance::maxOpenConnections);
        EXPECT_TRUE(client->state() == QLocalSocket::UnconnectedState ||
                    client->waitForDisconnected(10000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.openConnections() == 0; }, 2000));
    EXPECT_EQ(first.reopens(), 0);

    // The channel still works.
    platform::SingleInstance second(socket);
    EXPECT_EQ(second.claim(), Role::Secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.reopens() == 1; }, 2000));
}

// A client that sends requests without end and never reads the answers: the
// program brings its windows back once, keeps no answers piling up for it,
// and drops it; the channel goes on working.
TEST(SingleInstance, AClientThatSendsWithoutEndIsAnsweredOnceAndDropped) {
    testsupport::TempDir dir;
    const QString socket = dir.file(QStringLiteral("app.socket"));
    RunningProgram first(socket);
    ASSERT_EQ(first.role(), Role::Primary);

    QLocalSocket flood;
    flood.connectToServer(socket);
    ASSERT_TRUE(flood.waitForConnected(2000));
    const QByteArray requests = QByteArrayLiteral("reopen\n").repeated(20000);
    flood.write(requests);
    // Written until the program stops taking them, or all went.
    while (flood.bytesToWrite() > 0 && flood.state() == QLocalSocket::ConnectedState &&
           flood.waitForBytesWritten(2000)) {
    }
    EXPECT_TRUE(flood.state() == QLocalSocket::UnconnectedState ||
                flood.waitForDisconnected(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.openConnections() == 0; }, 10000));
    EXPECT_EQ(first.reopens(), 1);

    platform::SingleInstance second(socket);
    EXPECT_EQ(second.claim(), Role::Secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.reopens() == 2; }, 2000));
}

TEST(SingleInstance, SocketLeftByAnEndedProgramIsTakenOver) {
    testsupport::TempDir dir;
    const QString socket = dir.file(QStringLiteral("app.socket"));
    // What a killed program leaves behind: a path nobody listens on.
    testsupport::writeAll(socket, "stale");

    platform::SingleInstance instance(socket);
    EXPECT_EQ(instance.claim(), Role::Primary);
    EXPECT_TRUE(instance.isListening());
}

// What listens at the socket while nobody holds the lock, and does not answer
// as our program does (silent, or with something else), is none of ours.
TEST(SingleInstance, ServerThatNeverAnswersDoesNotCountAsARunningProgram) {
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "answers something else" : "silent");
        testsupport::TempDir dir;
        const QString socket = dir.file(QStringLiteral("app.socket"));
        QThread thread;
        thread.start();
        auto* other = new QLocalServer;
        other->moveToThread(&thread);
        bool listening = false;
        QMetaObject::invokeMethod(
            other,
            [&] {
                listening = other->listen(socket);
                if (answers) {
                    QObject::connect(other, &QLocalServer::newConnection, other, [other] {
                        while (QLocalSocket* client = other->nextPendingConnection()) {
                            client->write("what?\n");
                            client->flush();
                        }
                    });
                }
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(listening);

        platform::SingleInstance instance(socket);
        EXPECT_EQ(instance.claim(), Role::Primary);
        EXPECT_TRUE(instance.isListening());

        QMetaObject::invokeMethod(
            other, [other] { delete other; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
}

// A server that answers every request as the running program would, and
// counts what it was asked.
class AnsweringServer {
public:
    explicit AnsweringServer(const QString& socket) {
        thread_.start();
        server_ = new QLocalServer;
        server_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            server_,
            [this, socket] {
                listening_ = server_->listen(socket);
                QObject::connect(server_, &QLocalServer::newConnection, server_, [this] {
                    QLocalSocket* client = server_->nextPendingConnection();
                    QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                        while (client->canReadLine()) {
                            client->readLine();
                            ++requests_;
                            client->write("ok\n");
                        }
                    });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~AnsweringServer() {
        QMetaObject::invokeMethod(
            server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool listening() const { return listening_; }
    int requests() const { return requests_.load(); }

private:
    QThread thread_;
    QLocalServer* server_ = nullptr;
    bool listening_ = false;
    std::atomic<int> requests_{0};
};

TEST(SingleInstance, ASocketInAFolderOthersCanWriteIsNeitherAskedNorUsed) {
    struct Case {
        const char* name;
        mode_t mode;
        bool throughLink;
    };
    const Case cases[] = {
        {"shared like /tmp", 01777, false},
        {"writable by its group", 0770, false},
        {"readable by others", 0755, false},
        {"our own folder, reached through a link", 0700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const QString real = dir.file(QStringLiteral("folder"));
        ASSERT_TRUE(QDir().mkpath(real));
        ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), c.mode), 0);
        QString folder = real;
        if (c.throughLink) {
            folder = dir.file(QStringLiteral("link"));
            ASSERT_TRUE(QFile::link(real, folder));
        }
        const QString socket = folder + QStringLiteral("/app.socket");
        // Anyone who may write there could have put this server in place.
        AnsweringServer stranger(socket);
        ASSERT_TRUE(stranger.listening());

        platform::SingleInstance instance(socket);
        EXPECT_EQ(instance.claim(), Role::Primary);
        EXPECT_FALSE(instance.isListening());
        EXPECT_EQ(stranger.requests(), 0);
    }
}

// Puts XDG_RUNTIME_DIR back as it was when the test ends.
class RuntimeFolderOverride {
public:
    RuntimeFolderOverride() {
        if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
            old_ = qgetenv("XDG_RUNTIME_DIR");
        }
    }
    ~RuntimeFolderOverride() {
        if (old_) {
            qputenv("XDG_RUNTIME_DIR", *old_);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    std::optional<QByteArray> old_;
};

TEST(SingleInstance, WithoutARuntimeFolderTheSocketLiesInAFolderMadeForThisUser) {
    testsupport::TempDir dir;
    const QString temp = dir.file(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const testsupport::TempPathOverride tempPath(temp);
    const RuntimeFolderOverride runtimeFolder;
    const QString ours = temp + QStringLiteral("/vexlin-capture-%1").arg(::geteuid());
    const QString expected = ours + QStringLiteral("/vexlin-capture.socket");

    // No runtime folder, or one others may write: our own folder, made 0700.
    const QString openRuntime = dir.file(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(openRuntime));
    ::chmod(QFile::encodeName(openRuntime).constData(), 0755);
    for (const QString& runtime : {QString(), openRuntime}) {
        SCOPED_TRACE(runtime.toStdString());
        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
        EXPECT_EQ(platform::SingleInstance::defaultSocketPath(), expected);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(ours).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // A private runtime folder holds it itself.
    const QString runtime = dir.file(QStringLiteral("private-runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_EQ(platform::SingleInstance::defaultSocketPath(),
              runtime + QStringLiteral("/vexlin-capture.socket"));

    // Someone else's thing at our folder's name is not taken for it: a link
    // to a private folder, or a folder others can write.
    qunsetenv("XDG_RUNTIME_DIR");
    QDir(ours).removeRecursively();
    ASSERT_TRUE(QFile::link(runtime, ours));
    EXPECT_EQ(platform::SingleInstance::defaultSocketPath(), QString());
    QFile::remove(ours);
    ASSERT_TRUE(QDir().mkpath(ours));
    ::chmod(QFile::encodeName(ours).constData(), 0777);
    EXPECT_EQ(platform::SingleInstance::defaultSocketPath(), QString());
}

TEST(SingleInstance, UnusableFolderStillRunsTheProgram) {
    platform::SingleInstance instance(QStringLiteral("/nonexistent-folder/app.socket"));
    EXPECT_EQ(instance.claim(), Role::Primary);
    EXPECT_FALSE(instance.isListening());
}

} // namespace
