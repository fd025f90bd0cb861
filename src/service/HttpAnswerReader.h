#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>
#include <utility>

namespace service {

// Reads one HTTP/1.1 answer as its bytes arrive and never takes more than its
// cap of the head (status line and header fields) nor its cap of the body: a
// head that never ends or a body without end stops at the cap instead of
// filling memory. Bodies come by length, in chunks or up to the end of the
// connection. A body too large to hold is taken away as it comes
// (takeBody()); the cap counts all of it.
class HttpAnswerReader {
public:
    enum class State {
        head,
        body,
        // The answer is whole.
        done,
        // Not HTTP, or a head longer than the cap: no answer to use.
        noAnswer,
        // The head is whole, but the body is longer than the cap or broken.
        bodyUnusable,
    };

    // The same cap for the head and the body.
    explicit HttpAnswerReader(qint64 cap);
    HttpAnswerReader(qint64 headCap, qint64 bodyCap);

    // Takes the next bytes from the connection; bytes after the end of the
    // answer are ignored.
    void feed(QByteArrayView bytes);
    // The connection has ended: a body read up to the end is then whole, any
    // other answer under way is cut.
    void end();

    State state() const { return state_; }
    bool finished() const { return state_ != State::head && state_ != State::body; }
    // Known once the status line is whole; an interim answer's (100
    // Continue) is none, as the real answer follows it.
    std::optional<int> status() const { return status_; }
    // The head is whole: its status and fields are known.
    bool headWhole() const { return status_ && state_ != State::head && state_ != State::noAnswer; }
    // The body's length as the head declares it; none when it comes in
    // chunks or up to the end of the connection.
    std::optional<qint64> declaredLength() const { return declaredLength_; }
    // The first field of that name (any case), once the head is whole.
    QByteArray header(QByteArrayView name) const;
    // Whole only in the done state, and only when nothing was taken away.
    const QByteArray& body() const { return body_; }
    // Hands over the body received since the last call and holds it no more.
    QByteArray takeBody() { return std::exchange(body_, QByteArray()); }

private:
    enum class Framing { none, length, chunked, untilClose };
    enum class ChunkStep { size, data, dataEnd, trailer };

    void finishHeadLine();
    void startBody();
    qsizetype takeBody(QByteArrayView bytes);
    qsizetype takeChunked(QByteArrayView bytes);
    void appendBody(QByteArrayView bytes);
    void fail(State state);

    qint64 headCap_;
    qint64 bodyCap_;
    // All of the body received, taken away or not.
    qint64 bodyBytes_ = 0;
    std::optional<qint64> declaredLength_;
    State state_ = State::head;
    qint64 headBytes_ = 0;
    QByteArray line_;
    bool inFirstLine_ = true;
    bool interim_ = false;
    std::optional<int> status_;
    QList<QPair<QByteArray, QByteArray>> headers_;
    Framing framing_ = Framing::none;
    qint64 remaining_ = 0;
    ChunkStep chunkStep_ = ChunkStep::size;
    QByteArray body_;
};

} // namespace service
