#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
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
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent with its length when the method is not GET.
    QByteArray body;
    // The most that is read of the answer's head, and again of its body.
    qint64 answerCap = 64 * 1024;
    // The whole exchange, redirects included, however steadily the answer
    // comes; 0 sets no limit.
    std::chrono::milliseconds deadline{20'000};
    // Redirects to an address the rule allows are followed (at most five);
    // otherwise a redirect is the answer.
    bool followRedirects = true;
    // The answer is over once its status is known (unless it redirects): its
    // head and body are not read.
    bool statusIsEnough = false;
};

// A POST of body to the request's address with its headers, ending at its
// transfer timeout.
ServiceCall postCall(const QNetworkRequest& request, const QByteArray& body);

struct ServiceAnswer {
    int status = 0;
    // Only when complete.
    QByteArray body;
    // The body came whole and within the cap.
    bool complete = false;
};

// Sends the call over a connection of its own, never more than once per
// address, and calls done once with the answer; nothing when no HTTP answer
// came (no connection, not HTTP, a head past the cap, or the deadline passed
// before the answer was whole). The connection is closed as soon as the
// answer is whole, past the cap or out of time, and nothing of it (cookies,
// credentials, cache) is kept. Main thread.
void exchangeWithService(ServiceCall call, std::function<void(std::optional<ServiceAnswer>)> done);

} // namespace service
