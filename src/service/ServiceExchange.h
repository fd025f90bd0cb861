#pragma once

#include "service/ServiceAddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>

class QNetworkRequest;

#include <chrono>
#include <functional>
#include <optional>

namespace service {

// One request to the product web service and what it needs of the answer.
struct ServiceCall {
    QByteArray method = "GET";
    QUrl url;
    // Where the call and its redirects may go: that of the configured base.
    // An address it refuses is never contacted.
    ServiceAddressRule addresses;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent with its length when the method is not GET.
    QByteArray body;
    // The most that is read of the answer's head, and again of its body
    // unless bodyCap says otherwise.
    qint64 answerCap = 64 * 1024;
    std::optional<qint64> bodyCap;
    // The whole exchange, redirects included, however steadily the answer
    // comes; 0 sets no limit.
    std::chrono::milliseconds deadline{20'000};
    // The exchange ends when no byte came for this long, connecting included;
    // 0 sets no limit. For a long download, whose total deadline must be
    // generous, a server that stops sending is given up on soon.
    std::chrono::milliseconds silenceLimit{0};
    // Redirects the rule allows are followed (at most five); otherwise a
    // redirect is the answer.
    bool followRedirects = true;
    // The answer is over once its status is known (unless it redirects): its
    // head and body are not read.
    bool statusIsEnough = false;

    // A body too large to hold (a release's archive) is handed on as it
    // comes instead of being kept for the answer.
    struct BodyStream {
        // Told the final answer's status and declared length once its head
        // is whole; false refuses the body (a 404 page is no archive) and
        // ends the exchange with an incomplete answer.
        std::function<bool(int status, std::optional<qint64> length)> head;
        // Takes each part of the body in order; false (a full disk) ends the
        // exchange with an incomplete answer.
        std::function<bool(QByteArrayView bytes)> bytes;
    };
    std::optional<BodyStream> stream;
};

// For the program's end: every exchange under way is closed at once, its
// done never called. Main thread.
void abortAllExchanges();

// A POST of body to the request's address with its headers, ending at its
// transfer timeout. The request is one made for an endpoint below the
// configured base, so its own address stands for that base in the rule.
ServiceCall postCall(const QNetworkRequest& request, const QByteArray& body);

struct ServiceAnswer {
    int status = 0;
    // Only when complete, and not when it was streamed.
    QByteArray body;
    // The body came whole and within the cap.
    bool complete = false;
};

// An exchange under way, to end it early.
class ServiceExchange {
public:
    ServiceExchange() = default;
    explicit ServiceExchange(QObject* connection) : connection_(connection) {}
    // Closes the connection at once; done is not called. Nothing once the
    // exchange is over.
    void abort();

private:
    QPointer<QObject> connection_;
};

// Sends the call over a connection of its own, never more than once per
// address, and calls done once with the answer; nothing when no HTTP answer
// came (an address the call's rule refuses, no connection, not HTTP, a head
// past the cap, or a deadline passed before the answer was whole). A redirect
// that is followed is left as soon as its head is whole. The connection is
// closed as soon as the answer is whole, past the cap or out of time, and
// nothing of it (cookies, credentials, cache) is kept. Main thread.
ServiceExchange exchangeWithService(ServiceCall call,
                                    std::function<void(std::optional<ServiceAnswer>)> done);

} // namespace service
