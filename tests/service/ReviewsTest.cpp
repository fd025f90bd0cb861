/*
 * Tests the review model, its text and body rules, the review window and the star control, using a
 * local HTTP server and a settings file in a temporary directory. ReviewFixture points the
 * settings file's serviceBaseURL at the server, gives InstallCount a fixed machine-id file, and
 * fixes the model's version and language. Tests then fill the form, send, and wait for the state
 * to leave sending. After that they check the state, the stored reviewSent flag and whether what
 * was typed stays. Some tests swap the transport to shorten the request's timeout or to answer
 * without any network, and WindowFixture adds the window and its ReviewView.
 */
#include "service/Reviews.h"
#include "service/InstallCount.h"
#include "service/ReviewPost.h"
#include "service/ReviewWindow.h"
#include "service/ServiceAddress.h"
#include "service/StoredValue.h"
#include "support/EventLoop.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"

#include "app/AppPresence.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a reply with only a status and a body; every other Response member keeps its default, so
// answer(201) is a bare 201 with an empty body.
testsupport::LocalHttpServer::Response answer(int status, const QByteArray& body = {}) {
    testsupport::LocalHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

using service::Reviews;
using service::ReviewPost::Field;
using service::ReviewPost::Outcome;
using Kind = service::ReviewPost::Outcome::Kind;
using testsupport::LocalHttpServer;

// Passes every local limit: 33 scalars, inside the 20 to 800 range that validate enforces.
const QString goodText = QStringLiteral("Fast and tidy, does what it says.");

// A review model over a settings file of its own, sending to a server of the
// test's own.
struct ReviewFixture {
    // Members are built in declaration order before this body runs, so the model already exists
    // when serviceBaseURL is written; the tests also rewrite that key later and expect it to
    // apply, so the address has to be read when sending.
    ReviewFixture() {
        // The temporary QSettings writes the value to the file when it is destroyed at the end of
        // this statement, before anything else reads the file.
        QSettings(settingsPath, QSettings::IniFormat).setValue("serviceBaseURL", server.base());
        // A fixed machine id keeps the install value in the request body the same on every run,
        // which RequestCarriesTheCleanedReviewWithSortedKeys relies on.
        testsupport::writeAll(idPath, "0123456789abcdef0123456789abcdef\n");
        count.setMachineIdFiles({idPath});
        reviews.setVersion(QStringLiteral("2.3.1"));
        reviews.setLanguageSource([] { return QStringLiteral("de"); });
    }
    // Each value is inside its limit: rating 4 of 1..5, a three-letter name within 2..60, and
    // goodText.
    void fill() {
        reviews.setRating(4);
        reviews.setName(QStringLiteral("Ann"));
        reviews.setText(goodText);
    }
    // A failed ASSERT here returns only from this helper, not from the calling test, so callers go
    // on to check the state that was reached.
    void sendAndWait() {
        reviews.send();
        ASSERT_TRUE(testsupport::waitFor(
            10'000, [&] { return reviews.state().kind != Reviews::State::Kind::sending; }));
    }
    // A flag that was never written counts as not sent.
    bool storedSent() const {
        return service::storedBool(settingsPath, "reviewSent").value_or(false);
    }

    testsupport::TempDir dir;
    LocalHttpServer server;
    // The model and InstallCount share this one file.
    QString settingsPath = dir.file(QStringLiteral("VexlinCapture.conf"));
    QString idPath = dir.file(QStringLiteral("machine-id"));
    // Declared before reviews so it exists when reviews takes its address, and is destroyed after
    // it.
    service::InstallCount count{settingsPath};
    Reviews reviews{settingsPath, &count};
};

// Each row sets the server's answer and the state it must become. 409 counts as thanks(true), so
// it stores the flag and clears the form just as 201 does. The offline row gets no server at all.
TEST(ReviewSend, EachAnswerBecomesItsOutcomeAndMessage) {
    struct Case {
        const char* name;
        int status; // 0: the connection is refused
        QByteArray body;
        Reviews::State state;
        const char* messagePart;
    };
    // Valid JSON that names lang but runs past 64 KiB because of 70 * 1024 bytes of padding, so it
    // is expected to be read as naming no field, like the HTML answer.
    const QByteArray longRefusal =
        R"({"field":"lang","padding":")" + QByteArray(70 * 1024, 'x') + R"("})";
    const Case cases[] = {
        {"201", 201, {}, Reviews::State::thanks(false), nullptr},
        {"204", 204, {}, Reviews::State::problem(Outcome::of(Kind::failed)), "could not be sent"},
        {"400 lang", 400, R"({"field":"lang"})",
         Reviews::State::problem(Outcome::invalid(Field::lang)), "(lang)"},
        {"400 html", 400, "<html><body>Bad Request</body></html>",
         Reviews::State::problem(Outcome::invalid(std::nullopt)), "(?)"},
        {"400 unknown field", 400, R"({"field":"colour"})",
         Reviews::State::problem(Outcome::invalid(std::nullopt)), "(?)"},
        {"400 over 64 KiB", 400, longRefusal,
         Reviews::State::problem(Outcome::invalid(std::nullopt)), "(?)"},
        {"400 name", 400, R"({"field":"name"})",
         Reviews::State::problem(Outcome::invalid(Field::name)), "2 to 60 characters"},
        {"409", 409, {}, Reviews::State::thanks(true), nullptr},
        {"429", 429, {}, Reviews::State::problem(Outcome::of(Kind::tooMany)), "Too many"},
        {"500", 500, {}, Reviews::State::problem(Outcome::of(Kind::failed)), "could not be sent"},
        {"refused",
         0,
         {},
         Reviews::State::problem(Outcome::of(Kind::offline)),
         "could not be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewFixture f;
        // A refused connection comes from pointing the service at a local port with nothing
        // listening; the fixture's server is never asked.
        if (c.status == 0) {
            QSettings(f.settingsPath, QSettings::IniFormat)
                .setValue(
                    "serviceBaseURL",
                    QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLocalPort()));
        } else {
            f.server.respond("/api/v1/reviews", answer(c.status, c.body));
        }
        f.fill();
        f.sendAndWait();
        EXPECT_EQ(f.reviews.state(), c.state);
        // Only a thanks state stores the flag and empties the form; every problem keeps the rating
        // and the text.
        const bool through = c.state.kind == Reviews::State::Kind::thanks;
        EXPECT_EQ(f.storedSent(), through);
        // What was typed goes only once the review is through.
        EXPECT_EQ(f.reviews.text().isEmpty(), through);
        EXPECT_EQ(f.reviews.rating() == 0, through);
        if (c.messagePart) {
            // The message is built with the model's host as an argument, so only the stable part
            // of its wording is matched.
            const QString message = c.state.outcome.message(f.reviews.host());
            EXPECT_TRUE(message.contains(QLatin1String(c.messagePart))) << message.toStdString();
        }
    }
}

// A redirect is not followed with a review: followed, 301, 302 and 303 turn
// the post into a GET without the review, whose answer (a page of reviews, a
// 200) read as the review sent while the service never got it. Every
// redirect ends as an answer that could not be used, what was typed kept.
TEST(ReviewSend, ARedirectIsNotTakenForTheReviewSent) {
    // 307 and 308 would keep the POST and its body, and they are expected to fail too: no redirect
    // is followed at all.
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        ReviewFixture f;
        // Same server, different path, so a followed redirect would show up in requestsFor.
        const QByteArray elsewhere = f.server.base().toEncoded() + "/api/v2/reviews";
        f.server.respond("/api/v1/reviews", {status, "Moved", {{"Location", elsewhere}}});
        f.server.respond("/api/v2/reviews", answer(200, R"({"reviews":[]})"));
        f.fill();
        f.sendAndWait();
        EXPECT_EQ(f.reviews.state(), Reviews::State::problem(Outcome::of(Kind::failed)));
        EXPECT_FALSE(f.storedSent());
        EXPECT_EQ(f.reviews.text(), goodText);
        // One request to the first path and none to the second proves the redirect was not taken.
        EXPECT_EQ(f.server.requestsFor("/api/v1/reviews").size(), 1);
        EXPECT_TRUE(f.server.requestsFor("/api/v2/reviews").isEmpty());
    }
}

// A trusted HTTPS service that redirects the review to a local plain-HTTP
// port: the review never goes there in plain text.
TEST(ReviewSend, ARedirectNeverTakesTheReviewToPlainHttp) {
    // Built outside the loop so the test authority stays trusted through every case.
    const testsupport::TestCertificateAuthority authority;
    const testsupport::TrustedAuthority trusted(authority);
    for (const int status : {301, 307, 308}) {
        SCOPED_TRACE(status);
        ReviewFixture f;
        // Serves HTTPS with the authority's certificate; f.server stays plain HTTP and offers a
        // 201 at the redirect's target.
        LocalHttpServer secure(authority.serverConfiguration());
        // Rewritten after the fixture's constructor so sends go to the HTTPS server.
        QSettings(f.settingsPath, QSettings::IniFormat).setValue("serviceBaseURL", secure.base());
        const QByteArray plain = f.server.base().toEncoded() + "/api/v1/reviews";
        secure.respond("/api/v1/reviews", {status, "Moved", {{"Location", plain}}});
        f.server.respond("/api/v1/reviews", answer(201));
        f.fill();
        f.sendAndWait();
        EXPECT_EQ(secure.requestsFor("/api/v1/reviews").size(), 1);
        // No request of any path reached the plain server.
        EXPECT_TRUE(f.server.requests().isEmpty());
        EXPECT_EQ(f.reviews.state(), Reviews::State::problem(Outcome::of(Kind::failed)));
        EXPECT_FALSE(f.storedSent());
    }
}

TEST(ReviewSend, WithoutAnHttpAnswerTheReviewIsSentOnceAndShownOffline) {
    struct Case {
        const char* name;
        LocalHttpServer::Response response;
    };
    // A reply of raw bytes that are not an HTTP status line.
    LocalHttpServer::Response garbage;
    garbage.raw = "SMTP ready\r\n\r\n";
    LocalHttpServer::Response dropped;
    dropped.drop = true;
    // A byte every 100 ms never falls silent for the transfer timeout.
    LocalHttpServer::Response trickle;
    // One million bytes at one per 100 ms would take about 100,000 seconds, so only the request's
    // overall deadline can end it.
    trickle.generated = 1'000'000;
    trickle.trickleMs = 100;
    const Case cases[] = {{"not HTTP", garbage},
                          {"closed unanswered", dropped},
                          {"trickling past the deadline", trickle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewFixture f;
        f.server.respond("/api/v1/reviews", c.response);
        // The deadline is the request's time-out; shortened here.
        f.reviews.setTransport([](const QNetworkRequest& request, const QByteArray& body,
                                  std::function<void(std::optional<Reviews::Answer>)> done) {
            QNetworkRequest shorter = request;
            shorter.setTransferTimeout(1500);
            Reviews::defaultTransport(shorter, body, std::move(done));
        });
        f.fill();
        f.sendAndWait();
        EXPECT_EQ(f.reviews.state(), Reviews::State::problem(Outcome::of(Kind::offline)));
        EXPECT_EQ(f.server.requestsFor("/api/v1/reviews").size(), 1);
        EXPECT_FALSE(f.storedSent());
        EXPECT_EQ(f.reviews.text(), goodText) << "what was typed stays for another try";
        // Sent again only when the user says so.
        testsupport::pump(500);
        // The count is unchanged after half a second, so a failure causes no automatic resend.
        EXPECT_EQ(f.server.requestsFor("/api/v1/reviews").size(), 1);
    }
}

// An answer without end, as fast as the program takes it, is cut at 64 KiB
// and its connection closed: a head without end is no answer, a refusal whose
// body has no end names no field. What was typed stays, memory stays small.
TEST(ReviewSend, AnAnswerWithoutEndIsCutAtItsCap) {
    using Endless = LocalHttpServer::Response::Endless;
    const struct {
        const char* name;
        Endless kind;
        Reviews::State state;
    } cases[] = {
        {"one header without end", Endless::headerValue,
         Reviews::State::problem(Outcome::of(Kind::offline))},
        {"header fields without end", Endless::headerFields,
         Reviews::State::problem(Outcome::of(Kind::offline))},
        {"a body without end", Endless::body,
         Reviews::State::problem(Outcome::invalid(std::nullopt))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewFixture f;
        // The body opens a JSON object naming lang but never closes it; endless chooses whether
        // the header value, the header fields or the body never ends.
        LocalHttpServer::Response endless = answer(400, R"({"field":"lang",)");
        endless.endless = c.kind;
        f.server.respond("/api/v1/reviews", endless);
        f.reviews.setTransport([](const QNetworkRequest& request, const QByteArray& body,
                                  std::function<void(std::optional<Reviews::Answer>)> done) {
            QNetworkRequest shorter = request;
            // 3000 ms, longer than in the offline test, leaves time to read up to the cap before
            // the deadline.
            shorter.setTransferTimeout(3000);
            Reviews::defaultTransport(shorter, body, std::move(done));
        });
        f.fill();
        // Returns whether peak memory can be measured here; the 100 MiB check (100 << 20 bytes)
        // runs only then.
        const bool measured = testsupport::resetPeakMemory();
        f.sendAndWait();
        EXPECT_EQ(f.reviews.state(), c.state);
        EXPECT_EQ(f.reviews.text(), goodText);
        EXPECT_EQ(f.server.requestsFor("/api/v1/reviews").size(), 1);
        // The server's count of open endless connections must fall to zero, so the client closed
        // the connection instead of only stopping reading.
        EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return f.server.endlessOpen() == 0; }))
            << "the connection was left open";
        if (measured) {
            EXPECT_LT(testsupport::peakMemory().value_or(0), 100 << 20);
        }
    }
}

// The name's tab and newline become one space and its edges are trimmed, the text loses CRs and
// its leading and trailing blank lines but keeps its tab, and the keys come out in alphabetical
// order. No fill() here; the rating is 5.
TEST(ReviewSend, RequestCarriesTheCleanedReviewWithSortedKeys) {
    ReviewFixture f;
    f.server.respond("/api/v1/reviews", answer(201));
    f.reviews.setRating(5);
    f.reviews.setName(QStringLiteral("  Ann\tLee\n "));
    f.reviews.setText(QStringLiteral("\r\n  Line one\r\nline\ttwo, long enough.\r\n"));
    f.sendAndWait();
    ASSERT_EQ(f.server.requests().size(), 1);
    const LocalHttpServer::Request& request = f.server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("accept"), "application/json");
    // The expected os value comes from the same function the model uses, so the check holds on any
    // machine.
    const QByteArray os = service::operatingSystemVersionString().toUtf8();
    EXPECT_EQ(request.body,
              R"({"install":"3f491692-b592-4e76-afb0-7600cf7edf4c","lang":"de","name":"Ann Lee",)"
              R"("os":")" +
                  os +
                  R"(","platform":"linux","product":"vexlin","rating":5,)"
                  R"("text":"Line one\nline\ttwo, long enough.","version":"2.3.1"})");
}

// The first send makes canSend false, so the second is ignored; the 429 then ends in a problem
// state.
TEST(ReviewSend, TwoQuickSendsMakeOneRequest) {
    ReviewFixture f;
    f.server.respond("/api/v1/reviews", answer(429));
    f.fill();
    f.reviews.send();
    EXPECT_FALSE(f.reviews.canSend());
    f.reviews.send();
    ASSERT_TRUE(testsupport::waitFor(
        10'000, [&] { return f.reviews.state().kind == Reviews::State::Kind::problem; }));
    // Gives any second request time to reach the server before counting.
    testsupport::pump(100);
    EXPECT_EQ(f.server.requests().size(), 1);
    // A problem leaves the form ready for another try.
    EXPECT_TRUE(f.reviews.canSend());
}

// A 409 counts as a review already sent: the flag is stored, the form is cleared, and the menu
// item turns into a disabled "Review Sent".
TEST(ReviewSend, AfterAnEarlierReviewTheMenuItemIsReviewSentAndNothingIsSent) {
    ReviewFixture f;
    f.server.respond("/api/v1/reviews", answer(409));
    QAction item;
    f.reviews.updateMenuItem(&item);
    EXPECT_EQ(item.text(), QStringLiteral("Write a Review…"));
    EXPECT_TRUE(item.isEnabled());

    f.fill();
    f.sendAndWait();
    EXPECT_TRUE(f.storedSent());
    EXPECT_EQ(f.reviews.name(), QString());
    EXPECT_EQ(f.reviews.text(), QString());
    EXPECT_EQ(f.reviews.rating(), 0);
    f.reviews.updateMenuItem(&item);
    EXPECT_EQ(item.text(), QStringLiteral("Review Sent"));
    EXPECT_FALSE(item.isEnabled());

    // A later run: the stored flag alone keeps it from sending again.
    Reviews later(f.settingsPath, &f.count);
    later.setRating(4);
    later.setName(QStringLiteral("Ann"));
    later.setText(goodText);
    EXPECT_FALSE(later.canSend());
    later.send();
    // Gives a request time to go out, if one were sent, before counting.
    testsupport::pump(50);
    EXPECT_EQ(f.server.requests().size(), 1);
}

// normalizedName trims the edges and turns runs of tabs, CR, LF and the line separator into one
// space. It also drops zero-width and direction marks, while family passes through unchanged.
// scalarCount counts Unicode scalars rather than QString's UTF-16 units.
TEST(ReviewPostText, NameIsOneCleanLine) {
    using service::ReviewPost::normalizedName;
    using service::ReviewPost::scalarCount;
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    struct Case {
        QString typed;
        QString sent;
    };
    const Case cases[] = {
        {QStringLiteral("  Ann\tLee\n "), QStringLiteral("Ann Lee")},
        {QString::fromUtf8("An\xE2\x80\x8Bn"), QStringLiteral("Ann")}, // zero-width space
        {QString::fromUtf8("\xE2\x80\x8F"
                           "Ann\xE2\x80\x8E"),
         QStringLiteral("Ann")}, // bidi marks
        {QString::fromUtf8("Ann\r\n\xE2\x80\xA8Lee"), QStringLiteral("Ann Lee")},
        {family + QStringLiteral(" Lee"), family + QStringLiteral(" Lee")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedName(c.typed), c.sent) << c.typed.toStdString();
    }
    EXPECT_EQ(scalarCount(normalizedName(QStringLiteral("  Ann\tLee\n "))), 7);
    EXPECT_EQ(scalarCount(family), 3);
}

// Carriage returns and the zero-width space go, the tab stays, and the edges are trimmed together
// with the blank lines around them.
TEST(ReviewPostText, TextKeepsTabsAndDropsCarriageReturns) {
    using service::ReviewPost::normalizedText;
    EXPECT_EQ(normalizedText(QStringLiteral(" \r\nOne\r\nTwo\tthree\u200B\n\n ")),
              QStringLiteral("One\nTwo\tthree"));
}

// validate returns the first failing field, in the order rating, name, text. "rating first" breaks
// all three limits yet reports only the rating. The limits are a rating of 1..5, a trimmed name of
// 2..60 and a trimmed text of 20..800 scalars.
TEST(ReviewPostText, LocalLimitsInTheirOrder) {
    using service::ReviewPost::validate;
    // Wraps the letters in spaces and newlines that must not count: text(19) is 24 characters long
    // but still fails as 19 scalars.
    const auto text = [](int scalars) {
        return QStringLiteral("  \n") + QString(scalars, QLatin1Char('a')) + QStringLiteral("\n ");
    };
    struct Case {
        const char* name;
        int rating;
        QString personName;
        QString body;
        std::optional<Field> failing;
    };
    const Case cases[] = {
        {"all good", 3, "Al", text(20), std::nullopt},
        {"rating first", 0, "A", text(1), Field::rating},
        {"six stars", 6, "Ann", text(20), Field::rating},
        {"one letter in spaces", 3, "  A  ", text(20), Field::name},
        {"60 letters", 3, QString(60, 'n'), text(800), std::nullopt},
        {"61 letters", 3, QString(61, 'n'), text(20), Field::name},
        {"19 scalars", 3, "Ann", text(19), Field::text},
        {"800 scalars", 3, "Ann", text(800), std::nullopt},
        {"801 scalars", 3, "Ann", text(801), Field::text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validate(c.rating, c.personName, c.body), c.failing) << c.name;
    }
}

// An underscore in the language becomes a hyphen, and an empty or private-use tag leaves lang out.
// An empty version is sent as "0", and a 25-character version is cut to 20.
TEST(ReviewPostBody, LanguageAndVersionRules) {
    using service::ReviewPost::requestBody;
    const auto body = [](const QString& version, const QString& language) {
        return QJsonDocument::fromJson(
                   requestBody(
                       {.install = "i", .version = version, .os = "6.1", .language = language}, 3,
                       "Ann", goodText))
            .object();
    };
    EXPECT_EQ(body("1.0", "zh_Hans")["lang"].toString(), "zh-Hans");
    EXPECT_FALSE(body("1.0", "").contains("lang"));
    EXPECT_FALSE(body("1.0", "de-DE-x-private").contains("lang"));
    EXPECT_EQ(body("", "de")["version"].toString(), "0");
    EXPECT_EQ(body(QString(25, '9'), "de")["version"].toString(), QString(20, '9'));
}

// A field is taken only from a JSON object whose "field" is a string naming a known field exactly;
// case, type, arrays, an empty object and an empty body all give no field.
TEST(ReviewAnswer, RefusedFieldOnlyFromAnObjectNamingAKnownField) {
    using service::ReviewPost::refusedField;
    EXPECT_EQ(refusedField(R"({"field":"text"})"), Field::text);
    EXPECT_EQ(refusedField(R"({"field":"Text"})"), std::nullopt);
    EXPECT_EQ(refusedField(R"({"field":3})"), std::nullopt);
    EXPECT_EQ(refusedField(R"(["field","text"])"), std::nullopt);
    EXPECT_EQ(refusedField("{}"), std::nullopt);
    EXPECT_EQ(refusedField(""), std::nullopt);
}

// The window, on the offscreen platform.
struct WindowFixture : ReviewFixture {
    // show creates the window or reuses the one already open, and the view is found among its
    // children.
    WindowFixture() {
        service::ReviewWindowController::show(reviews);
        window = service::ReviewWindowController::window();
        view = window->findChild<service::ReviewView*>();
    }
    // window is a QPointer, so it is null when a test has already closed the window and it has
    // been destroyed; the pump lets deferred deletions run before the next test.
    ~WindowFixture() {
        if (window) {
            window->close();
        }
        testsupport::pump(20);
    }
    QPointer<QWidget> window;
    service::ReviewView* view = nullptr;
};

// The window is 440 wide and counted once by AppPresence, even when shown twice. Escape closes it
// and resets the state to its default, and reopening shows no problem but keeps what was typed.
TEST(ReviewWindow, OneCountedWindowOf440AndAProblemGoneOnReopening) {
    const int before = app::AppPresence::shared().openAppWindowCount();
    {
        WindowFixture f;
        ASSERT_NE(f.view, nullptr);
        testsupport::pump(20);
        EXPECT_EQ(f.window->width(), 440);
        EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), before + 1);
        // A second show while open returns the same window and leaves the count unchanged.
        service::ReviewWindowController::show(f.reviews);
        EXPECT_EQ(service::ReviewWindowController::window(), f.window.data());
        EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), before + 1);

        // A refused connection: the problem shows above the buttons.
        QSettings(f.settingsPath, QSettings::IniFormat)
            .setValue("serviceBaseURL",
                      QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLocalPort()));
        f.fill();
        f.view->sendButton()->click();
        ASSERT_TRUE(testsupport::waitFor(
            10'000, [&] { return f.reviews.state().kind == Reviews::State::Kind::problem; }));
        EXPECT_TRUE(f.view->problemLabel()->isVisibleTo(f.window));
        EXPECT_TRUE(f.view->problemLabel()->text().contains("could not be reached"));

        // Escape in a field closes the whole window.
        QTest::keyClick(f.view->nameField(), Qt::Key_Escape);
        testsupport::pump(20);
        EXPECT_TRUE(f.window.isNull());
        EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), before);
        // Closing resets the state to a default State, while the typed name and text stay on the
        // model.
        EXPECT_EQ(f.reviews.state(), Reviews::State{});

        service::ReviewWindowController::show(f.reviews);
        auto* view = service::ReviewWindowController::window()->findChild<service::ReviewView*>();
        EXPECT_FALSE(view->problemLabel()->isVisibleTo(view));
        EXPECT_EQ(view->nameField()->text(), "Ann");
        EXPECT_EQ(view->textField()->toPlainText(), goodText);
        service::ReviewWindowController::window()->close();
        testsupport::pump(20);
    }
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), before);
}

// The counter shows the trimmed scalar count over 800. The hint shows below 20, the counter turns
// red above 800, and Send is enabled only inside that range.
TEST(ReviewWindow, CounterHintAndSendFollowTheText) {
    WindowFixture f;
    f.reviews.setRating(4);
    f.reviews.setName("Ann");
    struct Case {
        QString text;
        const char* counter;
        bool hint;
        bool red;
        bool sendable;
    };
    const Case cases[] = {
        {"  " + QString(19, 'a') + "\n", "19 / 800", true, false, false},
        {QString(20, 'a'), "20 / 800", false, false, true},
        {QString(800, 'a'), "800 / 800", false, false, true},
        {QString(801, 'a'), "801 / 800", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        f.view->textField()->setPlainText(c.text);
        // The model keeps the raw typed text, spaces and newline included, while the counter
        // counts it trimmed: 19, not 22.
        EXPECT_EQ(f.reviews.text(), c.text);
        EXPECT_EQ(f.view->counterLabel()->text(), c.counter);
        EXPECT_EQ(f.view->hintLabel()->isVisibleTo(f.view), c.hint);
        EXPECT_EQ(f.view->counterLabel()->palette().color(QPalette::WindowText) == QColor(Qt::red),
                  c.red);
        EXPECT_EQ(f.view->sendButton()->isEnabled(), c.sendable);
    }
}

// A key goes where the keyboard is, as on a display: after a send from any
// field the thank-you page has it, on Done, so Return closes the window and
// typing changes nothing of the form hidden behind it. A window opened on
// that page in a later run starts on Done too.
TEST(ReviewWindow, ThanksPageAfterSendingTakesTheKeyboardAndReturnCloses) {
    // Sends the key to whatever widget has the focus, as a real keyboard would.
    const auto pressed = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    // The focus must be on the visible "done" button; typing a letter must leave the cleared name
    // and text empty; and Return must close the window.
    const auto expectReturnCloses = [&](WindowFixture& f) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "done");
        EXPECT_TRUE(QApplication::focusWidget()->isVisible());
        pressed(Qt::Key_A);
        EXPECT_EQ(f.reviews.name().toStdString(), "");
        EXPECT_EQ(f.reviews.text().toStdString(), "");
        pressed(Qt::Key_Return);
        testsupport::pump(20);
        EXPECT_TRUE(f.window.isNull());
    };
    struct Case {
        const char* name;
        std::function<QWidget*(service::ReviewView*)> field;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Return in the name", [](service::ReviewView* v) { return v->nameField(); }, {}},
        {"Ctrl+Return in the review", [](service::ReviewView* v) { return v->textField(); },
         Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        f.server.respond("/api/v1/reviews", answer(201));
        // On the offscreen platform the window must be active before focusWidget reflects the
        // focus set below.
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
        f.fill();
        c.field(f.view)->setFocus();
        // Return in the one-line name sends, while the multi-line review needs Ctrl+Return.
        pressed(Qt::Key_Return, c.modifiers);
        ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return f.view->showsThanks(); }));
        EXPECT_TRUE(f.view->thanksMessage()->text().contains("Your review was sent"));
        expectReturnCloses(f);
    }
    // A later run: the window is closed and the flag stored, so reopening must start on the thanks
    // page.
    WindowFixture f;
    f.window->close();
    testsupport::pump(20);
    f.reviews.markReviewSent();
    service::ReviewWindowController::show(f.reviews);
    // The closed window is gone, so the window and view are fetched again for the new one.
    f.window = service::ReviewWindowController::window();
    f.view = f.window->findChild<service::ReviewView*>();
    ASSERT_TRUE(f.view->showsThanks());
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
    expectReturnCloses(f);
}

// The window opens with the name taking the typing; Tab from it goes round
// the form's controls, the stars and the help link among them, and back to
// it: the scrolling page around them is no stop of its own.
TEST(ReviewWindow, TabGoesRoundEveryControl) {
    WindowFixture f;
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
    // The name field has the focus when the window opens, and typing goes straight into it.
    ASSERT_EQ(QApplication::focusWidget(), f.view->nameField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
    EXPECT_EQ(f.view->nameField()->text(), QStringLiteral("Ann"));
    // Twice round; a label keeps the keyboard while Tab goes through its
    // links.
    QSet<QWidget*> stops;
    // Twelve presses go round more than twice over five stops; a label keeps the focus while Tab
    // moves through its links, so the presses per round vary.
    for (int press = 0; press < 12; ++press) {
        stops.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(stops.size(), 5) << "the stars, the name, the review, the link and Cancel";
    EXPECT_TRUE(stops.contains(f.view->stars()));
    EXPECT_TRUE(stops.contains(f.view->findChild<QLabel*>(QStringLiteral("helpLink"))));
    // Every stop lies inside the view, so Tab never leaves the form for something else in the
    // window.
    for (QWidget* stop : stops) {
        EXPECT_TRUE(f.view->isAncestorOf(stop)) << "a stop at " << stop->metaObject()->className()
                                                << " " << stop->objectName().toStdString();
    }
}

// Hovering fills stars without choosing, Leave clears the fill, and a click chooses. Through
// accessibility, four increases from 3 stop at 5, and a decrease from 0 gives 1 and then stays at
// 1.
TEST(StarRating, HoverFillsClickChoosesAndAccessibleValueStaysInRange) {
    service::StarRating stars;
    stars.show();
    const QPoint third = stars.starRect(3).center();
    QTest::mouseMove(&stars, third);
    EXPECT_EQ(stars.shown(), 3);
    EXPECT_EQ(stars.rating(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&stars, &leave);
    EXPECT_EQ(stars.shown(), 0);
    QTest::mouseClick(&stars, Qt::LeftButton, {}, third);
    EXPECT_EQ(stars.rating(), 3);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&stars);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Rating");
    EXPECT_EQ(accessible->text(QAccessible::Value), "3 of 5 stars");
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    for (int i = 0; i < 4; ++i) {
        actions->doAction(QAccessibleActionInterface::increaseAction());
    }
    EXPECT_EQ(stars.rating(), 5);
    stars.setRating(0);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(stars.rating(), 1);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(stars.rating(), 1);
}

// Whether some pixel of `picture` is near `colour`.
bool shows(const QPixmap& picture, const QColor& colour) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && std::abs(c.red() - colour.red()) < 20 &&
                std::abs(c.green() - colour.green()) < 20 &&
                std::abs(c.blue() - colour.blue()) < 20) {
                return true;
            }
        }
    }
    return false;
}

// The window opens in the middle of the screen, its header shows the
// program's icon, and a send that fails shows the orange warning triangle
// beside the problem.
TEST(ReviewWindow, CentredWithTheProgramsIconAndAnOrangeTriangleForAProblem) {
    // A model of its own, with no server, whose transport answers 429 at once, so the problem
    // appears without any network.
    testsupport::TempDir dir;
    const QString settings = dir.file(QStringLiteral("VexlinCapture.conf"));
    service::InstallCount count(settings);
    Reviews reviews(settings, &count);
    reviews.setTransport([](const QNetworkRequest&, const QByteArray&,
                            std::function<void(std::optional<Reviews::Answer>)> done) {
        done(Reviews::Answer{429, {}, true});
    });
    service::ReviewWindowController::show(reviews);
    QWidget* window = service::ReviewWindowController::window();
    ASSERT_NE(window, nullptr);
    testsupport::pump(100);
    // The window's centre must be within 2 pixels of the centre of the primary screen's available
    // area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(window->geometry().center().x(), area.center().x(), 2);
    EXPECT_NEAR(window->geometry().center().y(), area.center().y(), 2);

    const auto* icon = window->findChild<QLabel*>(QStringLiteral("appIcon"));
    ASSERT_NE(icon, nullptr);
    // The header icon is fixed at 56 by 56 pixels.
    EXPECT_EQ(icon->size(), QSize(56, 56));
    EXPECT_TRUE(shows(icon->pixmap(), QColor(0x30, 0x8c, 0xc6))) << "the mark in its blue";

    reviews.setRating(4);
    reviews.setName(QStringLiteral("Ann Lee"));
    reviews.setText(QStringLiteral("Quick to start, and the arrows look right."));
    // The stub transport answers 429, which becomes a problem state and brings up the warning
    // symbol beside it.
    reviews.send();
    ASSERT_TRUE(testsupport::waitFor(
        5000, [&] { return reviews.state().kind == Reviews::State::Kind::problem; }));
    const auto* triangle = window->findChild<QLabel*>(QStringLiteral("problemSymbol"));
    ASSERT_NE(triangle, nullptr);
    EXPECT_TRUE(triangle->isVisible());
    EXPECT_TRUE(shows(triangle->pixmap(), QColor(0xff, 0x95, 0x00)));
    window->close();
    testsupport::pump(50);
}

} // namespace
