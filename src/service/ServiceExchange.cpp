#include "service/ServiceExchange.h"

#include "service/HttpAnswerReader.h"
#include "service/ServiceAddress.h"

#include <QNetworkRequest>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <set>

namespace service {

namespace {

// A service never needs a long chain; a loop ends here.
constexpr int redirectLimit = 5;

// What the socket holds between two reads: all the memory a fast endless
// answer can take besides the reader's caps. A streamed body goes on at once,
// so it may come in larger reads, which cost fewer turns of the event loop.
constexpr qint64 socketReadChunk = 16 * 1024;
constexpr qint64 streamReadChunk = 256 * 1024;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray requestTarget(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    return target;
}

QByteArray hostField(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1) {
        host += ':' + QByteArray::number(url.port());
    }
    return host;
}

class ServiceConnection;

// The exchanges under way, for the program's end.
std::set<ServiceConnection*>& openConnections() {
    static std::set<ServiceConnection*> open;
    return open;
}

// One exchange: a connection per address, the deadline over all of them.
// Owns itself and goes once done has run.
class ServiceConnection : public QObject {
public:
    ServiceConnection(ServiceCall call, std::function<void(std::optional<ServiceAnswer>)> done)
        : call_(std::move(call))
        , done_(std::move(done))
        , reader_(call_.answerCap, bodyCap())
        , readChunk_(call_.stream ? streamReadChunk : socketReadChunk) {
        openConnections().insert(this);
        for (QTimer* timer : {&deadline_, &silence_}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        }
    }

    ~ServiceConnection() override { openConnections().erase(this); }
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    void start() {
        if (!call_.addresses.allows(call_.url)) {
            // Told on the next turn of the event loop, as any other end is:
            // the caller holds its exchange before done can run.
            QTimer::singleShot(0, this, [this] { finish(std::nullopt); });
            return;
        }
        if (call_.deadline > std::chrono::milliseconds::zero()) {
            deadline_.start(call_.deadline);
        }
        heard();
        open(call_.url);
    }

    // Ends the exchange without calling done.
    void abort() {
        if (finished_) {
            return;
        }
        finished_ = true;
        stopTimers();
        closeSocket();
        deleteLater();
    }

private:
    qint64 bodyCap() const { return call_.bodyCap.value_or(call_.answerCap); }

    // Something came: the silence starts afresh.
    void heard() {
        if (call_.silenceLimit > std::chrono::milliseconds::zero()) {
            silence_.start(call_.silenceLimit);
        }
    }

    void stopTimers() {
        deadline_.stop();
        silence_.stop();
    }

    void open(const QUrl& url) {
        url_ = url;
        headHandled_ = false;
        reader_ = HttpAnswerReader(call_.answerCap, bodyCap());
        const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        QTcpSocket* socket = nullptr;
        if (secure) {
            auto* tls = new QSslSocket(this);
            tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
            QObject::connect(tls, &QSslSocket::encrypted, this, &ServiceConnection::send);
            socket = tls;
        } else {
            socket = new QTcpSocket(this);
            QObject::connect(socket, &QTcpSocket::connected, this, &ServiceConnection::send);
        }
        // Qt reads no more from the connection until this much is taken, so
        // a fast endless answer waits in the network instead of in memory.
        socket->setReadBufferSize(readChunk_);
        QObject::connect(socket, &QTcpSocket::readyRead, this, &ServiceConnection::readAnswer);
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, &ServiceConnection::ended);
        QObject::connect(socket, &QTcpSocket::disconnected, this, &ServiceConnection::ended);
        socket_ = socket;
        if (secure) {
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(),
                                                                     quint16(url.port(443)));
        } else {
            socket->connectToHost(url.host(), quint16(url.port(80)));
        }
    }

    void send() {
        heard();
        QByteArray request = call_.method + ' ' + requestTarget(url_) + " HTTP/1.1\r\n";
        request += "Host: " + hostField(url_) + "\r\n";
        for (const auto& [name, value] : call_.headers) {
            request += name + ": " + value + "\r\n";
        }
        if (call_.method != "GET") {
            request += "Content-Length: " + QByteArray::number(call_.body.size()) + "\r\n";
        }
        request += "Connection: close\r\n\r\n";
        if (call_.method != "GET") {
            request += call_.body;
        }
        socket_->write(request);
    }

    void readAnswer() {
        QTcpSocket* const from = socket_;
        while (socket_ == from && from && from->bytesAvailable() > 0 && !reader_.finished()) {
            heard();
            reader_.feed(from->read(readChunk_));
            if (!headHandled_ && reader_.headWhole()) {
                headHandled_ = true;
                if (headEnds()) {
                    return;
                }
            }
            if (call_.stream && !passOnBody()) {
                return;
            }
            if (settled()) {
                return;
            }
        }
    }

    // Acts on a head now whole: follows a redirect, or asks whether a
    // streamed body is wanted. True when the exchange moved on or ended.
    bool headEnds() {
        const int status = *reader_.status();
        // A redirect's own page is of no use: the target is asked at once.
        if (call_.followRedirects && isRedirect(status) && redirect(status)) {
            return true;
        }
        // A body refused already (declared past the cap) is settled as such.
        if (!call_.stream || reader_.state() == HttpAnswerReader::State::bodyUnusable) {
            return false;
        }
        if (call_.stream->head && !call_.stream->head(status, reader_.declaredLength())) {
            finish(ServiceAnswer{status, {}, false});
            return true;
        }
        return false;
    }

    // Hands what came of a streamed body on; false when that ended the
    // exchange.
    bool passOnBody() {
        if (!reader_.headWhole()) {
            return true;
        }
        const QByteArray bytes = reader_.takeBody();
        if (!bytes.isEmpty() && call_.stream->bytes && !call_.stream->bytes(bytes)) {
            finish(ServiceAnswer{*reader_.status(), {}, false});
            return false;
        }
        return true;
    }

    void ended() {
        QTcpSocket* const from = socket_;
        if (!from || sender() != from) {
            return;
        }
        readAnswer();
        if (socket_ != from) {
            return;
        }
        reader_.end();
        if (call_.stream && !passOnBody()) {
            return;
        }
        if (!settled()) {
            finish(std::nullopt);
        }
    }

    // Ends the exchange when the reader has what is needed; true when it did.
    bool settled() {
        using State = HttpAnswerReader::State;
        const std::optional<int> status = reader_.status();
        if (call_.statusIsEnough && status && !isRedirect(*status)) {
            finish(ServiceAnswer{*status, {}, false});
            return true;
        }
        switch (reader_.state()) {
        case State::head:
        case State::body:
            return false;
        case State::noAnswer:
            finish(std::nullopt);
            return true;
        case State::bodyUnusable:
            finish(ServiceAnswer{*status, {}, false});
            return true;
        case State::done:
            break;
        }
        finish(ServiceAnswer{*status, call_.stream ? QByteArray() : reader_.body(), true});
        return true;
    }

    // Goes on to the redirect's target when it may; false leaves the
    // redirect as the answer.
    bool redirect(int status) {
        const QByteArray location = reader_.header("location");
        if (location.isEmpty() || redirects_ >= redirectLimit) {
            return false;
        }
        const QUrl target = url_.resolved(QUrl::fromEncoded(location));
        if (!call_.addresses.allowsRedirect(url_, target)) {
            return false;
        }
        ++redirects_;
        // As browsers do: 303 always, and 301 and 302 after a POST, fetch
        // the target; 307 and 308 ask for the same request there.
        if (status == 303 || ((status == 301 || status == 302) && call_.method == "POST")) {
            call_.method = "GET";
            call_.body.clear();
        }
        closeSocket();
        open(target);
        return true;
    }

    void closeSocket() {
        if (QTcpSocket* socket = std::exchange(socket_, nullptr)) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }

    void finish(std::optional<ServiceAnswer> answer) {
        if (finished_) {
            return;
        }
        finished_ = true;
        stopTimers();
        // Closed here, at the cap or the deadline too: nothing more of the
        // answer is read.
        closeSocket();
        reader_ = HttpAnswerReader(0);
        deleteLater();
        done_(std::move(answer));
    }

    ServiceCall call_;
    std::function<void(std::optional<ServiceAnswer>)> done_;
    HttpAnswerReader reader_;
    qint64 readChunk_;
    QTimer deadline_;
    QTimer silence_;
    QUrl url_;
    QTcpSocket* socket_ = nullptr;
    int redirects_ = 0;
    bool headHandled_ = false;
    bool finished_ = false;
};

} // namespace

void ServiceExchange::abort() {
    if (connection_) {
        static_cast<ServiceConnection*>(connection_.data())->abort();
    }
    connection_ = nullptr;
}

void abortAllExchanges() {
    // Deleted now, sockets and all: no event loop turns to take them later.
    const std::set<ServiceConnection*> open = std::move(openConnections());
    openConnections().clear();
    for (ServiceConnection* connection : open) {
        connection->abort();
        delete connection;
    }
}

ServiceExchange exchangeWithService(ServiceCall call,
                                    std::function<void(std::optional<ServiceAnswer>)> done) {
    auto* connection = new ServiceConnection(std::move(call), std::move(done));
    connection->start();
    return ServiceExchange(connection);
}

ServiceCall postCall(const QNetworkRequest& request, const QByteArray& body) {
    ServiceCall call;
    call.method = "POST";
    call.url = request.url();
    for (const QByteArray& name : request.rawHeaderList()) {
        call.headers.append({name, request.rawHeader(name)});
    }
    call.body = body;
    call.addresses = ServiceAddressRule(request.url());
    call.deadline = std::chrono::milliseconds(request.transferTimeout());
    return call;
}

} // namespace service
