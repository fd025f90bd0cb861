/*
 * Parses one HTTP/1.x answer as its bytes arrive. feed() cuts head lines for finishHeadLine()
 * until the blank line after a final status; startBody() then picks the framing, and takeBody()
 * and takeChunked() consume body bytes, each returning how many it took so feed() can loop over
 * the rest. Head lines and chunked trailers share one byte allowance, and the body has another.
 * Every failure goes through fail(), which ends parsing; end() settles an answer cut by the
 * closing connection.
 */
#include "service/HttpAnswerReader.h"

#include <algorithm>
#include <utility>

namespace service {

namespace {

// A line of the chunked framing (a chunk's size, the end of its data) is a
// few bytes; one that goes on is no framing.
constexpr qsizetype maximumFramingLine = 1024;

// "HTTP/1.1 200 OK", "HTTP/1.0 404": the status, or nothing when the line is
// no HTTP status line.
std::optional<int> statusOfLine(QByteArrayView line) {
    // Needs "HTTP/1.", a space at index 8, three digits at 9 to 11 and, when more follows, a space
    // at 12: "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1 2000" is refused.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ' ||
        (line.size() > 12 && line[12] != ' ')) {
        return std::nullopt;
    }
    int status = 0;
    for (qsizetype i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return std::nullopt;
        }
        status = status * 10 + (line[i] - '0');
    }
    // Three digits below 100, such as 099, are no status.
    return status >= 100 ? std::optional<int>(status) : std::nullopt;
}

} // namespace

HttpAnswerReader::HttpAnswerReader(qint64 cap) : HttpAnswerReader(cap, cap) {}

HttpAnswerReader::HttpAnswerReader(qint64 headCap, qint64 bodyCap)
    : headCap_(headCap), bodyCap_(bodyCap) {}

// Names were lowercased when stored, so lowering the wanted name makes the match case-blind; the
// first of repeated fields wins, and an absent field gives an empty array.
QByteArray HttpAnswerReader::header(QByteArrayView name) const {
    const QByteArray wanted = name.toByteArray().toLower();
    for (const auto& [field, value] : headers_) {
        if (field == wanted) {
            return value;
        }
    }
    return {};
}

void HttpAnswerReader::feed(QByteArrayView bytes) {
    while (!bytes.isEmpty() && !finished()) {
        if (state_ != State::head) {
            bytes = bytes.sliced(takeBody(bytes));
            continue;
        }
        // A slice without a newline goes wholly into line_, which carries the partial line over to
        // the next feed().
        const qsizetype newline = bytes.indexOf('\n');
        const qsizetype taken = newline < 0 ? bytes.size() : newline + 1;
        // The whole head counts, so neither one endless field nor endless
        // fields get past the cap.
        headBytes_ += taken;
        if (headBytes_ > headCap_) {
            fail(State::noAnswer);
            return;
        }
        line_ += bytes.first(newline < 0 ? taken : newline);
        bytes = bytes.sliced(taken);
        // Whatever does not begin as a status line is refused at once.
        if (inFirstLine_ && !QByteArrayView("HTTP/").startsWith(line_.left(5))) {
            fail(State::noAnswer);
            return;
        }
        if (newline >= 0) {
            finishHeadLine();
        }
    }
}

void HttpAnswerReader::finishHeadLine() {
    if (line_.endsWith('\r')) {
        line_.chop(1);
    }
    const QByteArray line = std::exchange(line_, QByteArray());
    if (inFirstLine_) {
        const std::optional<int> status = statusOfLine(line);
        if (!status) {
            fail(State::noAnswer);
            return;
        }
        // 1xx answers such as 100 Continue leave status_ unset, and their blank line restarts at
        // the first line, so only the final answer's status and fields remain.
        interim_ = *status < 200;
        if (!interim_) {
            status_ = status;
        }
        inFirstLine_ = false;
        return;
    }
    if (line.isEmpty()) {
        if (interim_) {
            // The real answer follows.
            headers_.clear();
            inFirstLine_ = true;
            return;
        }
        startBody();
        return;
    }
    // A line starting with a space or tab continues the last field, joined by one space; such a
    // line before any field is dropped, as is a line with no name before a colon.
    if ((line.front() == ' ' || line.front() == '\t') && !headers_.isEmpty()) {
        // A field folded onto the next line.
        headers_.last().second += ' ' + line.trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        headers_.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
}

void HttpAnswerReader::startBody() {
    state_ = State::body;
    // 204 and 304 answers have no body, whatever their fields say.
    if (*status_ == 204 || *status_ == 304) {
        state_ = State::done;
        return;
    }
    const QByteArray coding = header("transfer-encoding").toLower();
    const QByteArray length = header("content-length");
    if (!coding.isEmpty()) {
        // Transfer-Encoding wins over Content-Length; a coding that does not end in "chunked" is
        // read until the connection closes.
        framing_ = coding.endsWith("chunked") ? Framing::chunked : Framing::untilClose;
    } else if (!length.isEmpty()) {
        bool ok = false;
        remaining_ = length.toLongLong(&ok);
        // A non-numeric or negative length is refused too; a length of 0 completes the answer at
        // once.
        if (!ok || remaining_ < 0 || remaining_ > bodyCap_) {
            // Announced longer than the cap: refused before it comes.
            fail(State::bodyUnusable);
            return;
        }
        framing_ = Framing::length;
        declaredLength_ = remaining_;
        if (remaining_ == 0) {
            state_ = State::done;
        }
    } else {
        framing_ = Framing::untilClose;
    }
}

qsizetype HttpAnswerReader::takeBody(QByteArrayView bytes) {
    switch (framing_) {
    case Framing::length: {
        const qsizetype taken = qsizetype(std::min<qint64>(remaining_, bytes.size()));
        appendBody(bytes.first(taken));
        remaining_ -= taken;
        // appendBody() may have failed, and that state must not be overwritten by done.
        if (remaining_ == 0 && state_ == State::body) {
            state_ = State::done;
        }
        return taken;
    }
    case Framing::chunked:
        return takeChunked(bytes);
    case Framing::untilClose:
    case Framing::none:
        appendBody(bytes);
        return bytes.size();
    }
    return bytes.size();
}

qsizetype HttpAnswerReader::takeChunked(QByteArrayView bytes) {
    if (chunkStep_ == ChunkStep::data) {
        const qsizetype taken = qsizetype(std::min<qint64>(remaining_, bytes.size()));
        appendBody(bytes.first(taken));
        remaining_ -= taken;
        if (remaining_ == 0) {
            chunkStep_ = ChunkStep::dataEnd;
        }
        return taken;
    }
    // Framing lines are the size line, the empty line after each chunk's data, and trailer fields:
    // "1a;ext\r\n" opens 26 bytes of data, which must be followed by "\r\n" before the next size.
    const qsizetype newline = bytes.indexOf('\n');
    const qsizetype taken = newline < 0 ? bytes.size() : newline + 1;
    line_ += bytes.first(newline < 0 ? taken : newline);
    if (chunkStep_ == ChunkStep::trailer) {
        // Trailing fields belong to the head's allowance.
        headBytes_ += taken;
        if (headBytes_ > headCap_) {
            fail(State::bodyUnusable);
            return taken;
        }
    } else if (line_.size() > maximumFramingLine) {
        fail(State::bodyUnusable);
        return taken;
    }
    if (newline < 0) {
        return taken;
    }
    if (line_.endsWith('\r')) {
        line_.chop(1);
    }
    const QByteArray line = std::exchange(line_, QByteArray());
    switch (chunkStep_) {
    case ChunkStep::size: {
        const qsizetype extension = line.indexOf(';');
        bool ok = false;
        remaining_ =
            line.left(extension < 0 ? line.size() : extension).trimmed().toLongLong(&ok, 16);
        // The chunk must fit in what the body cap has left, so it is refused as soon as it is
        // announced rather than after its bytes arrive.
        if (!ok || remaining_ < 0 || remaining_ > bodyCap_ - bodyBytes_) {
            fail(State::bodyUnusable);
        } else {
            chunkStep_ = remaining_ == 0 ? ChunkStep::trailer : ChunkStep::data;
        }
        break;
    }
    case ChunkStep::dataEnd:
        if (line.isEmpty()) {
            chunkStep_ = ChunkStep::size;
        } else {
            fail(State::bodyUnusable);
        }
        break;
    case ChunkStep::trailer:
        if (line.isEmpty()) {
            state_ = State::done;
        }
        break;
    case ChunkStep::data:
        break;
    }
    return taken;
}

void HttpAnswerReader::appendBody(QByteArrayView bytes) {
    // takeBody() never lowers bodyBytes_, so the cap bounds the whole body, not just what is held.
    if (bodyBytes_ + bytes.size() > bodyCap_) {
        fail(State::bodyUnusable);
        return;
    }
    bodyBytes_ += bytes.size();
    body_ += bytes;
}

void HttpAnswerReader::end() {
    // Only a body framed by the close is whole now; an unfinished head, or a length or chunked
    // body cut short, fails, and finished states stay as they are.
    if (state_ == State::body && framing_ == Framing::untilClose) {
        state_ = State::done;
    } else if (state_ == State::head) {
        fail(State::noAnswer);
    } else if (state_ == State::body) {
        fail(State::bodyUnusable);
    }
}

void HttpAnswerReader::fail(State state) {
    // headers_ and status_ are kept, so a bodyUnusable answer still reports its status and fields.
    state_ = state;
    // What was held goes at once.
    body_ = QByteArray();
    line_ = QByteArray();
}

} // namespace service
