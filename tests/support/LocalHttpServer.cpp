#include "support/LocalHttpServer.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Holds the threads that write endless answers on descriptors of their own. open lists the
// descriptors not yet closed, guarded by mutex, so that endlessOpen and the destructor can see
// them.
struct LocalHttpServer::EndlessWriters {
    std::mutex mutex;
    std::set<int> open;
    std::vector<std::thread> threads;

    void start(int descriptor, const QByteArray& head, const QByteArray& block) {
        const std::lock_guard lock(mutex);
        open.insert(descriptor);
        // Each thread owns copies of head and block. It sends head once, then block until a send
        // fails.
        threads.emplace_back([this, descriptor, head, block] {
            // Until the client goes away (or the server ends).
            bool alive = sendAll(descriptor, head);
            while (alive) {
                alive = sendAll(descriptor, block);
            }
            // The descriptor is erased and closed under the lock, so the destructor's shutdown,
            // also made under the lock, only meets descriptors that are still open.
            const std::lock_guard lock(mutex);
            open.erase(descriptor);
            ::close(descriptor);
        });
    }
    // send may take part of the bytes, so the loop resumes at the offset. MSG_NOSIGNAL turns a
    // peer that has gone into an error return instead of SIGPIPE. An error or a zero return gives
    // false.
    static bool sendAll(int descriptor, const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(descriptor, bytes.constData() + sent,
                                     size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        return true;
    }
    // Shutting down each open descriptor makes the blocked send in its thread fail, so every loop
    // ends and join can return. The lock is released before joining, because each thread takes it
    // to erase its descriptor.
    ~EndlessWriters() {
        {
            const std::lock_guard lock(mutex);
            for (const int descriptor : open) {
                ::shutdown(descriptor, SHUT_RDWR);
            }
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
};

// With tls a QSslServer using that configuration is made, otherwise a plain QTcpServer. Port 0
// lets the system choose a free port.
LocalHttpServer::LocalHttpServer(std::optional<QSslConfiguration> tls)
    : endless_(std::make_unique<EndlessWriters>()) {
    if (tls) {
        auto* secure = new QSslServer;
        secure->setSslConfiguration(*tls);
        server_.reset(secure);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
    // A TLS connection becomes pending once its handshake is over.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several connections, so the loop takes them until none is left.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, this,
                             [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A request that came with the end of the handshake is read
            // already and is told of no more.
            if (socket->bytesAvailable() > 0) {
                readFrom(socket);
            }
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

QUrl LocalHttpServer::base() const {
    // The scheme follows the kind of server that was made, so a TLS server gives "https".
    const bool secure = qobject_cast<QSslServer*>(server_.get()) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port()));
}

void LocalHttpServer::respond(const QByteArray& path, Response response) {
    // A later call for the same path replaces the earlier answer.
    answers_[path] = [response](const Request&) { return response; };
}

void LocalHttpServer::respondWith(const QByteArray& path,
                                  std::function<Response(const Request&)> answer) {
    answers_[path] = std::move(answer);
}

// Requests are kept in arrival order, and paths are compared without their query.
QList<LocalHttpServer::Request> LocalHttpServer::requestsFor(const QByteArray& path) const {
    QList<Request> found;
    for (const Request& request : requests_) {
        if (request.path == path) {
            found.append(request);
        }
    }
    return found;
}

// The loop answers every request that is complete in the buffer, as with pipelined requests. It
// returns when a head or a body is still incomplete, leaving the bytes for the next readyRead.
void LocalHttpServer::readFrom(QTcpSocket* socket) {
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        // Example: "/a?b=1" gives "/a"; a target with no '?' is kept whole.
        request.path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        // Lines were split at '\n', so trimming removes each '\r'. Header names are lowercased,
        // and a line with no colon, or with one in the first place, is skipped.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        // A missing Content-Length counts as 0. Example: a head ending at offset 100 with length 5
        // needs 100 + 4 + 5 = 109 buffered bytes.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests_.append(request);

        // Each answer below except the last drops the socket's buffer, since nothing more is
        // parsed from that socket.
        const auto answer = answers_.value(request.path);
        const Response response = answer ? answer(request) : Response{404, "not found", {}};
        if (!response.raw.isEmpty()) {
            pending_.remove(socket);
            socket->write(response.raw);
            socket->disconnectFromHost();
            return;
        }
        if (response.drop) {
            pending_.remove(socket);
            socket->abort();
            return;
        }
        // The reason phrase is always "Status", whatever the code.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        for (const auto& [name, value] : response.headers) {
            out += name + ": " + value + "\r\n";
        }
        // For headerValue and headerFields the head is left unended, so the stream keeps the
        // client inside the header.
        if (response.endless != Response::Endless::none) {
            if (response.endless == Response::Endless::body) {
                out += "Connection: close\r\n\r\n" + response.body;
            }
            pending_.remove(socket);
            streamEndless(socket, out, response.endless);
            return;
        }
        // Head and body go out with no length and no close, and the socket is kept in stalled_ so
        // endlessOpen counts it while it stays connected.
        if (response.stall) {
            socket->write(out + "\r\n" + response.body);
            pending_.remove(socket);
            stalled_.append(socket);
            return;
        }
        if (response.trickleMs > 0) {
            // The whole answer, status line first, a byte at a time.
            out += "Connection: close\r\n\r\n" + response.body;
            pending_.remove(socket);
            trickle(socket, request.path, out, response.generated, response.trickleMs);
            return;
        }
        if (response.generated > 0) {
            out += "Connection: close\r\n\r\n" + response.body;
            socket->write(out);
            pending_.remove(socket);
            // One 1 MiB block of 'A', built on first use and shared by every generated answer.
            static const QByteArray block(1 << 20, 'A');
            stream(socket, request.path, response.generated, block);
            return;
        }
        if (response.noLength) {
            out += "Connection: close\r\n\r\n" + response.body;
            socket->write(out);
            socket->disconnectFromHost();
            pending_.remove(socket);
            return;
        }
        // After a normal answer the connection stays open and the loop looks for the next request.
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
        out += response.body;
        socket->write(out);
    }
}

void LocalHttpServer::stream(QTcpSocket* socket, const QByteArray& path, qint64 total,
                             const QByteArray& block) {
    // No more is queued than one block while the client is slower, so the
    // server's own memory stays flat however much it sends.
    const QPointer<QTcpSocket> alive(socket);
    // A negative total means without end. left is shared by every call of refill, which runs again
    // on each bytesWritten. Example: a block of 1 MiB and a total of 2.5 MiB are written as 1, 1
    // and 0.5 MiB. The socket closes once left is 0 and nothing is queued. The QPointer stops
    // refill after the socket is deleted.
    auto left = std::make_shared<qint64>(total < 0 ? std::numeric_limits<qint64>::max() : total);
    const auto refill = [this, alive, path, left, block] {
        if (!alive) {
            return;
        }
        while (*left > 0 && alive->bytesToWrite() < block.size()) {
            const qint64 n = std::min<qint64>(*left, block.size());
            alive->write(block.constData(), n);
            *left -= n;
            generatedSent_[path] += n;
        }
        if (*left == 0 && alive->bytesToWrite() == 0) {
            alive->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

void LocalHttpServer::streamEndless(QTcpSocket* socket, QByteArray head, Response::Endless kind) {
    QByteArray block;
    switch (kind) {
    case Response::Endless::headerValue:
        head += "X-Padding: ";
        block = QByteArray(64 * 1024, 'a');
        break;
    case Response::Endless::headerFields:
        block = QByteArray("X-Field: abcdefghijklmnopqrstuvwxyz\r\n").repeated(2048);
        break;
    case Response::Endless::body:
    case Response::Endless::none:
        block = QByteArray(64 * 1024, 'A');
        break;
    }
    // The connection goes on in a descriptor of the writer's own; the
    // socket lets go of its one.
    const int descriptor = ::dup(int(socket->socketDescriptor()));
    socket->abort();
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    endless_->start(descriptor, head, block);
}

int LocalHttpServer::endlessOpen() const {
    int open = 0;
    // Stalled sockets that have been deleted read as null and are not counted.
    for (const QPointer<QTcpSocket>& socket : stalled_) {
        open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    const std::lock_guard lock(endless_->mutex);
    return open + int(endless_->open.size());
}

void LocalHttpServer::trickle(QTcpSocket* socket, const QByteArray& path, const QByteArray& head,
                              qint64 generated, int intervalMs) {
    // The timer is a child of the socket, so it goes away with it. Each tick writes one byte: the
    // head first, then the generated 'A's, each counted in generatedSent_. Example: a 40-byte head
    // and 10 generated bytes at 5 ms a tick take 50 ticks, and the 51st tick stops the timer and
    // closes.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, socket,
                     [this, socket, timer, path, head, generated, sent] {
                         if (*sent < head.size()) {
                             socket->write(head.constData() + *sent, 1);
                         } else if (*sent < head.size() + generated) {
                             socket->write("A", 1);
                             ++generatedSent_[path];
                         } else {
                             timer->stop();
                             socket->disconnectFromHost();
                             return;
                         }
                         ++*sent;
                     });
    timer->start(intervalMs);
}

// A port the system gave out and that nothing listens on once the probe has closed.
quint16 closedLocalPort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testsupport
