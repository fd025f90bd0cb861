/*
 * Tests an incremental HTTP answer reader by feeding each case's bytes in one call and again one
 * byte per call, signalling the connection's end only where the case says so, then comparing
 * state, status and body for both readers. The size given to each reader is a cap: heads that pass
 * it end in noAnswer, bodies that pass it end in bodyUnusable, and a status already parsed is
 * still reported either way. A second test looks up header fields by name, including a field
 * continued on the next line.
 */
#include "service/HttpAnswerReader.h"

#include <gtest/gtest.h>

namespace {

using service::HttpAnswerReader;
using State = HttpAnswerReader::State;

// Each answer read whole and a byte at a time, as a slow server sends it:
// both must end alike.
TEST(HttpAnswerReader, FramingsCapsAndBrokenAnswers) {
    // The body is expected empty in every state but done, and status is nullopt only where no
    // final status line was parsed.
    struct Case {
        const char* name;
        QByteArray bytes;
        // The connection ends after the bytes.
        bool closed;
        State state;
        std::optional<int> status;
        QByteArray body;
    };
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const Case cases[] = {
        {"by length, the rest ignored", ok + "Content-Length: 5\r\n\r\nhelloEXTRA", false,
         State::done, 200, "hello"},
        {"chunked with an extension and a trailer",
         ok + "Transfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: "
              "1\r\n\r\n",
         false, State::done, 200, "hello world"},
        {"up to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nabc", true, State::done, 200,
         "abc"},
        {"lines ended by LF alone", "HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno", false,
         State::done, 404, "no"},
        {"an interim answer first",
         "HTTP/1.1 100 Go\r\n\r\nHTTP/1.1 201 OK\r\nContent-Length: 0\r\n\r\n", false, State::done,
         201, ""},
        {"an interim answer alone", "HTTP/1.1 100 Continue\r\n", true, State::noAnswer,
         std::nullopt, ""},
        {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", false, State::done, 204, ""},
        {"not HTTP", "SMTP ready\r\n\r\n", false, State::noAnswer, std::nullopt, ""},
        {"a status line without a status", "HTTP/1.1 OK\r\n\r\n", false, State::noAnswer,
         std::nullopt, ""},
        {"one header past the cap", ok + "X-Pad: " + QByteArray(100, 'a'), false, State::noAnswer,
         200, ""},
        {"header fields past the cap", ok + QByteArray("X: 1\r\n").repeated(20), false,
         State::noAnswer, 200, ""},
        {"a length past the cap", ok + "Content-Length: 65\r\n\r\n", false, State::bodyUnusable,
         200, ""},
        {"chunks past the cap",
         ok + "Transfer-Encoding: chunked\r\n\r\n20\r\n" + QByteArray(32, 'x') + "\r\n21\r\n" +
             QByteArray(33, 'y') + "\r\n0\r\n\r\n",
         false, State::bodyUnusable, 200, ""},
        {"a chunk size line without end",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(2000, '0'), false,
         State::bodyUnusable, 200, ""},
        {"up to the end, past the cap", ok + "\r\n" + QByteArray(65, 'z'), false,
         State::bodyUnusable, 200, ""},
        {"cut before its length", ok + "Content-Length: 5\r\n\r\nhel", true, State::bodyUnusable,
         200, ""},
        {"cut in the head", ok + "Content-Le", true, State::noAnswer, 200, ""},
        {"a chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         State::bodyUnusable, 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a cap of 64, a Content-Length of 65 fails at once, chunks of 0x20 and 0x21 bytes
        // add up to 32 + 33 = 65, and 20 fields of 6 bytes make a 120-byte head.
        HttpAnswerReader whole(64);
        HttpAnswerReader bytewise(64);
        whole.feed(c.bytes);
        // Feeding one byte at a time makes the reader meet every split point, such as a CR without
        // its LF or half a chunk size.
        for (const char byte : c.bytes) {
            bytewise.feed(QByteArrayView(&byte, 1));
        }
        for (HttpAnswerReader* reader : {&whole, &bytewise}) {
            // end() decides the close-framed cases: "abc" up to the close is done, 3 of 5 promised
            // bytes is bodyUnusable, and a head cut mid-field is noAnswer with its status kept.
            if (c.closed) {
                reader->end();
            }
            EXPECT_EQ(reader->state(), c.state);
            EXPECT_EQ(reader->status(), c.status);
            EXPECT_EQ(reader->body(), c.body);
        }
    }
}

TEST(HttpAnswerReader, FieldsAreFoundInAnyCase) {
    HttpAnswerReader reader(1024);
    reader.feed("HTTP/1.1 302 Found\r\nlocation: /elsewhere\r\nX-Long: a\r\n b\r\n\r\n");
    // With neither Content-Length nor chunked and no end() yet, the reader stays in body, since
    // the body may run up to the close.
    EXPECT_EQ(reader.state(), State::body);
    EXPECT_EQ(reader.header("Location"), "/elsewhere");
    // The folded line " b" is joined to its field with one space, and a missing field reads as an
    // empty QByteArray.
    EXPECT_EQ(reader.header("x-long"), "a b");
    EXPECT_EQ(reader.header("Content-Length"), QByteArray());
}

} // namespace
