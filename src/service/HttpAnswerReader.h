#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

namespace service {

// Reads one HTTP/1.1 answer as its bytes arrive and never holds more than its
// cap of the head (status line and header fields) nor of the body: a head
// that never ends or a body without end stops at the cap instead of filling
// memory. Bodies come by length, in chunks or up to the end of the connection.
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

    explicit HttpAnswerReader(qint64 cap);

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
    // The first field of that name (any case), once the head is whole.
    QByteArray header(QByteArrayView name) const;
    // Whole only in the done state.
    const QByteArray& body() const { return body_; }

private:
    enum class Framing { none, length, chunked, untilClose };
    enum class ChunkStep { size, data, dataEnd, trailer };

    void finishHeadLine();
    void startBody();
    qsizetype takeBody(QByteArrayView bytes);
    qsizetype takeChunked(QByteArrayView bytes);
    void appendBody(QByteArrayView bytes);
    void fail(State state);

    qint64 cap_;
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
