#include "service/ServiceExchange.h"

#include "service/HttpAnswerReader.h"
#include "service/ServiceAddress.h"

#include <QNetworkRequest>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace service {

namespace {

// A service never needs a long chain; a loop ends here.
constexpr int redirectLimit = 5;

// What the socket holds between two reads: all the memory a fast endless
// answer can take besides the reader's caps.
constexpr qint64 socketReadChunk = 16 * 1024;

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

// One exchange: a connection per address, the deadline over all of them.
// Owns itself and goes once done has run.
class ServiceConnection : public QObject {
public:
    ServiceConnection(ServiceCall call, std::function<void(std::optional<ServiceAnswer>)> done)
        : call_(std::move(call)), done_(std::move(done)), reader_(call_.answerCap) {
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    }

    void start() {
        if (call_.deadline > std::chrono::milliseconds::zero()) {
            deadline_.start(call_.deadline);
        }
        open(call_.url);
    }

private:
    void open(const QUrl& url) {
        url_ = url;
        reader_ = HttpAnswerReader(call_.answerCap);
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
        socket->setReadBufferSize(socketReadChunk);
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
        while (socket_ && socket_->bytesAvailable() > 0 && !reader_.finished()) {
            reader_.feed(socket_->read(socketReadChunk));
            if (settled()) {
                return;
            }
        }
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
        if (call_.followRedirects && isRedirect(*status) && redirect(*status)) {
            return true;
        }
        finish(ServiceAnswer{*status, reader_.body(), true});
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
        if (!isAllowedServiceAddress(target)) {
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
        deadline_.stop();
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
    QTimer deadline_;
    QUrl url_;
    QTcpSocket* socket_ = nullptr;
    int redirects_ = 0;
    bool finished_ = false;
};

} // namespace

void exchangeWithService(ServiceCall call, std::function<void(std::optional<ServiceAnswer>)> done) {
    auto* connection = new ServiceConnection(std::move(call), std::move(done));
    connection->start();
}

ServiceCall postCall(const QNetworkRequest& request, const QByteArray& body) {
    ServiceCall call;
    call.method = "POST";
    call.url = request.url();
    for (const QByteArray& name : request.rawHeaderList()) {
        call.headers.append({name, request.rawHeader(name)});
    }
    call.body = body;
    call.deadline = std::chrono::milliseconds(request.transferTimeout());
    return call;
}

} // namespace service
