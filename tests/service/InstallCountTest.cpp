/*
 * Runs InstallCount against a local HTTP server the fixture starts, with a settings file giving
 * the service base address and a file holding a machine id. The tests cover posting once per UTC
 * day and storing that day, which outcomes mark the day, redirects towards plain HTTP, answers
 * without end, settings that cannot be written, switching off, the schedule on an injected clock,
 * and the static helpers for the installation number, review link and day key. countIfNeeded
 * finishes through a callback, so each attempt is awaited on the event loop before anything is
 * checked.
 */
#include "service/InstallCount.h"
#include "service/ServiceAddress.h"
#include "service/StoredValue.h"
#include "support/EventLoop.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"

#include <QDir>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Builds a plain answer with a status and an optional body, leaving every other Response field at
// its default.
testsupport::LocalHttpServer::Response answer(int status, const QByteArray& body = {}) {
    testsupport::LocalHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

using service::InstallCount;
using testsupport::LocalHttpServer;

// A valid 32-hex-digit id, and the number derivedNumber gives for it, which the InstallationNumber
// tests also expect from its uppercase, space-padded form.
constexpr char machineId[] = "0123456789abcdef0123456789abcdef";
constexpr char numberOfMachineId[] = "3f491692-b592-4e76-afb0-7600cf7edf4c";

// Converts to UTC so that an offset in the text, such as +02:00, moves the time into the UTC day.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// A settings file pointing at a server of the test's own and a machine-id
// file; the count runs over real HTTP.
class CountFixture : public ::testing::Test {
protected:
    // The id file gets a trailing newline, which the reader trims, and the version set here is the
    // "version" field in the posted body.
    CountFixture() {
        setBase(server.base().toString());
        testsupport::writeAll(idPath, QByteArray(machineId) + '\n');
        count.setMachineIdFiles({idPath});
        count.setVersion(QStringLiteral("2.3.1"));
    }

    void setBase(const QString& base) {
        // The temporary QSettings writes the value to the file when it is destroyed at the end of
        // this statement, so the count reads the new base on its next attempt.
        QSettings(settingsPath, QSettings::IniFormat).setValue("serviceBaseURL", base);
    }
    QString stored(const char* key) const {
        // An absent key reads as an empty QString, so comparing with QString() checks that no day
        // was stored.
        return service::storedText(settingsPath, QLatin1String(key)).value_or(QString());
    }
    void countAt(const QDateTime& now) {
        bool finished = false;
        // Waits up to 10 s for the completion callback, so each check below sees a finished
        // attempt whatever its outcome.
        count.countIfNeeded(now, [&] { finished = true; });
        ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return finished; }));
    }

    // Members are built in declaration order: dir must exist before the two paths are made from
    // it, and count takes settingsPath, which is declared before it.
    testsupport::TempDir dir;
    LocalHttpServer server;
    QString settingsPath = dir.file(QStringLiteral("VexlinCapture.conf"));
    QString idPath = dir.file(QStringLiteral("machine-id"));
    InstallCount count{settingsPath};
};

TEST_F(CountFixture, PostsTheCountOnceAUtcDayWithItsSortedBody) {
    LocalHttpServer::Response withCookie = answer(201);
    withCookie.headers = {{"Set-Cookie", "visitor=1; Path=/"}};
    server.respond("/api/v1/installs", withCookie);

    // Both times fall on the UTC day 2026-03-01, so the second attempt must send nothing.
    countAt(utc("2026-03-01T08:00:00Z"));
    countAt(utc("2026-03-01T23:59:59Z"));
    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/installs");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // The JSON keys come in sorted order (install, os, platform, product, version), and the
    // install field carries the number derived from the machine id, not the id itself.
    const QByteArray expected = QByteArray(R"({"install":")") + numberOfMachineId + R"(","os":")" +
                                service::operatingSystemVersionString().toUtf8() +
                                R"(","platform":"linux","product":"vexlin","version":"2.3.1"})";
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(stored("installationCountedDay"), "2026-03-01");

    // The next UTC day counts again, and nothing of the first answer (its
    // cookie) goes with it.
    countAt(utc("2026-03-02T00:00:00Z"));
    ASSERT_EQ(server.requests().size(), 2);
    // The Set-Cookie of the first answer must not come back in the second request.
    EXPECT_FALSE(server.requests().last().headers.contains("cookie"));
}

TEST_F(CountFixture, AnyAnswerMarksTheDayAndNoAnswerDoesNot) {
    // Status -1 and -2 are markers that pick a trickling server and a non-HTTP server; refused
    // uses a closed local port.
    struct Case {
        const char* name;
        int status;
        bool refused;
        QByteArray body;
        bool counted;
    };
    const Case cases[] = {
        {"created", 201, false, {}, true},
        {"server error", 500, false, "oops", true},
        {"not found", 404, false, {}, true},
        {"big answer, never read", 200, false, QByteArray(4 << 20, 'x'), true},
        {"refused connection", 0, true, {}, false},
        // The status line a byte every 100 ms: never silent for the transfer
        // timeout, cut at the deadline before it is whole.
        {"trickling past the deadline", -1, false, {}, false},
        // Not HTTP: no answer, and the count is not posted again.
        {"not HTTP", -2, false, {}, false},
    };
    // The deadline is the request's time-out; shortened here.
    count.setTransport(
        [](const QNetworkRequest& request, const QByteArray& body, std::function<void(bool)> done) {
            // Only the transfer timeout changes; the default transport still does the sending and
            // calls done.
            QNetworkRequest shorter = request;
            shorter.setTransferTimeout(1500);
            InstallCount::defaultTransport(shorter, body, std::move(done));
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The day key is removed before each case so that the previous case's mark cannot stop
        // this attempt.
        QSettings(settingsPath, QSettings::IniFormat).remove("installationCountedDay");
        if (c.refused) {
            setBase(QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLocalPort()));
        } else if (c.status == -1) {
            setBase(server.base().toString());
            LocalHttpServer::Response trickle = answer(201);
            trickle.trickleMs = 100;
            server.respond("/api/v1/installs", trickle);
        } else if (c.status == -2) {
            setBase(server.base().toString());
            LocalHttpServer::Response garbage;
            garbage.raw = "SMTP ready\r\n\r\n";
            server.respond("/api/v1/installs", garbage);
        } else {
            setBase(server.base().toString());
            server.respond("/api/v1/installs", answer(c.status, c.body));
        }
        // The server keeps requests across cases, so each case counts only the ones it added: none
        // for a refused connection, one for every other case.
        const qsizetype before = server.requests().size();
        countAt(utc("2026-03-01T12:00:00Z"));
        EXPECT_EQ(stored("installationCountedDay"),
                  c.counted ? QStringLiteral("2026-03-01") : QString());
        EXPECT_EQ(server.requests().size() - before, c.refused ? 0 : 1);
    }
}

// A trusted HTTPS service that redirects the count to a local plain-HTTP
// port, with every kind of redirect: the installation number never goes
// there in plain text. The service's own answer, the redirect, still counts.
TEST_F(CountFixture, ARedirectNeverTakesTheCountToPlainHttp) {
    const testsupport::TestCertificateAuthority authority;
    const testsupport::TrustedAuthority trusted(authority);
    // The base address points at the HTTPS server; the plain server exists only as the redirect
    // target, so any request it receives would be the count sent without encryption.
    LocalHttpServer secure(authority.serverConfiguration());
    setBase(secure.base().toString());
    server.respond("/api/v1/installs", answer(200));
    const QByteArray plain = server.base().toEncoded() + "/api/v1/installs";
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        QSettings(settingsPath, QSettings::IniFormat).remove("installationCountedDay");
        // Each answer is the given redirect status with reason "Moved" and a Location of the plain
        // server's full install path.
        secure.respond("/api/v1/installs", {status, "Moved", {{"Location", plain}}});
        const qsizetype before = secure.requestsFor("/api/v1/installs").size();
        countAt(utc("2026-03-01T12:00:00Z"));
        // Exactly one request reaches the HTTPS server per status and none reaches the plain one,
        // yet the day is stored, because the redirect answer itself counts.
        EXPECT_EQ(secure.requestsFor("/api/v1/installs").size(), before + 1);
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(stored("installationCountedDay"), QStringLiteral("2026-03-01"));
    }
}

// The status line is all the count needs: an answer without end, as fast as
// the program takes it, counts once its status is known and its connection is
// closed there, with the program's memory small.
TEST_F(CountFixture, AnAnswerWithoutEndCountsOnceItsStatusIsKnown) {
    using Endless = LocalHttpServer::Response::Endless;
    const struct {
        const char* name;
        Endless kind;
    } cases[] = {
        {"one header without end", Endless::headerValue},
        {"header fields without end", Endless::headerFields},
        {"a body without end", Endless::body},
    };
    count.setTransport(
        [](const QNetworkRequest& request, const QByteArray& body, std::function<void(bool)> done) {
            QNetworkRequest shorter = request;
            // Three seconds bound the transfer, so a transport that kept reading without end would
            // fail the count instead of hanging the test.
            shorter.setTransferTimeout(3000);
            InstallCount::defaultTransport(shorter, body, std::move(done));
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings(settingsPath, QSettings::IniFormat).remove("installationCountedDay");
        LocalHttpServer::Response endless = answer(200);
        endless.endless = c.kind;
        server.respond("/api/v1/installs", endless);
        const std::optional<qint64> before = testsupport::residentMemory();
        // Memory is checked only when both the resident size and a peak reset are available;
        // otherwise the loop still checks the day and the connection.
        const bool measured = testsupport::resetPeakMemory() && before.has_value();
        countAt(utc("2026-03-01T12:00:00Z"));
        EXPECT_EQ(stored("installationCountedDay"), QStringLiteral("2026-03-01"));
        // The server's count of open endless answers falling to 0 shows that the client closed the
        // connection once it had the status.
        EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return server.endlessOpen() == 0; }))
            << "the connection was left open";
        if (measured) {
            // What the answer without end made the process take on.
            EXPECT_LT(testsupport::peakMemory().value_or(0) - *before, 50 << 20);
        }
    }
}

TEST_F(CountFixture, ADayThatCannotBeStoredIsNotSentAgainInTheSameRun) {
    // The settings on a volume that turns read-only, which holds for root too.
    const QString volume = dir.file(QStringLiteral("volume"));
    QDir().mkpath(volume);
    std::optional<testsupport::ScratchMount> mount = testsupport::ScratchMount::make(volume, 256);
    if (!mount) {
        GTEST_SKIP() << "mounting a volume of its own needs root";
    }
    const QString settings = volume + QStringLiteral("/VexlinCapture.conf");
    // The base address is written before the volume turns read-only, so it can be read while the
    // day key can never be stored.
    QSettings(settings, QSettings::IniFormat).setValue("serviceBaseURL", server.base());
    ASSERT_TRUE(mount->makeReadOnly());
    InstallCount stuck(settings);
    stuck.setMachineIdFiles({idPath});
    server.respond("/api/v1/installs", answer(201));

    // Hourly attempts of the same day: the first is sent, the rest are not.
    for (const char* hour :
         {"2026-03-01T08:00:00Z", "2026-03-01T09:00:00Z", "2026-03-01T23:00:00Z"}) {
        bool finished = false;
        stuck.countIfNeeded(utc(hour), [&] { finished = true; });
        ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return finished; }));
    }
    // Only one request for three attempts on the same day, although the settings hold no day: the
    // count keeps the day in memory for the rest of the run.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(service::storedText(settings, QStringLiteral("installationCountedDay")),
              std::nullopt);
    // The next day counts once more.
    bool finished = false;
    stuck.countIfNeeded(utc("2026-03-02T08:00:00Z"), [&] { finished = true; });
    ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return finished; }));
    // A new UTC day is not covered by the day kept in memory, so it sends once more.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(CountFixture, SendsNothingWhenSwitchedOffOrTheAddressIsRefused) {
    server.respond("/api/v1/installs", answer(201));
    // Switched off, an attempt still finishes through its callback but sends nothing.
    count.setEnabled(false);
    countAt(utc("2026-03-01T12:00:00Z"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(count.isEnabled());

    count.setEnabled(true);
    // The same server's port under the host name localhost is refused by the count: nothing
    // reaches the server and no day is stored.
    setBase(QStringLiteral("http://localhost:%1").arg(server.port()));
    countAt(utc("2026-03-01T12:00:00Z"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(stored("installationCountedDay"), QString());
}

// The schedule on a clock of the test's own: each sleep moves it on.
TEST_F(CountFixture, FirstCountAMinuteAfterStartThenHourly) {
    server.respond("/api/v1/installs", answer(201));
    // Starting at 23:59:30 with 2026-03-01 already stored means the first attempt, 60 s later at
    // 00:00:30, falls on a new day.
    QDateTime clock = utc("2026-03-01T23:59:30Z");
    QList<std::chrono::milliseconds> sleeps;
    std::function<void()> wake;
    // The first function supplies now; the second stands in for a timer, recording each delay and
    // keeping its callback in wake for the test to call.
    count.setClock([&] { return clock; },
                   [&](std::chrono::milliseconds delay, std::function<void()> then) {
                       sleeps << delay;
                       wake = std::move(then);
                   });
    QSettings(settingsPath, QSettings::IniFormat).setValue("installationCountedDay", "2026-03-01");

    count.start();
    // start only schedules: its single sleep is 60 s and nothing is posted yet.
    ASSERT_EQ(sleeps, QList<std::chrono::milliseconds>{std::chrono::seconds(60)});
    EXPECT_TRUE(server.requests().isEmpty());

    // 00:00:30 belongs to the new day.
    clock = clock.addSecs(60);
    wake();
    // The post is asynchronous and the next sleep is scheduled only after it ends, so the second
    // sleep marks the finished attempt.
    ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return sleeps.size() == 2; }));
    EXPECT_EQ(sleeps.last(), std::chrono::seconds(3600));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(stored("installationCountedDay"), "2026-03-02");

    // The hourly attempts of the same day send nothing more.
    clock = clock.addSecs(3600);
    // 01:00:30 on 2026-03-02 is the day already stored, so this attempt sends nothing but still
    // schedules the next hour.
    wake();
    ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return sleeps.size() == 3; }));
    EXPECT_EQ(server.requests().size(), 1);

    // A stopped schedule does nothing when its sleep ends.
    count.stop();
    // After stop, calling the kept callback neither posts nor schedules another sleep.
    wake();
    testsupport::pump(50);
    EXPECT_EQ(sleeps.size(), 3);
}

TEST_F(CountFixture, ATestProcessNeverStartsTheSchedule) {
    int sleeps = 0;
    count.setClock([] { return QDateTime::currentDateTimeUtc(); },
                   [&](std::chrono::milliseconds, std::function<void()>) { ++sleeps; });
    // The variable is set only around start, and start must neither run nor ask for a sleep while
    // it is present.
    qputenv("XCTestConfigurationFilePath", "/dev/null");
    count.start();
    qunsetenv("XCTestConfigurationFilePath");
    EXPECT_FALSE(count.isRunning());
    EXPECT_EQ(sleeps, 0);
}

TEST(InstallationNumber, MachineIdIsUsedOnlyWhenItIs32HexDigits) {
    struct Case {
        QByteArray contents;
        bool usable;
    };
    // Surrounding space and uppercase are accepted; 31 or 33 digits, a non-hex letter, the dashed
    // form and empty contents are not.
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", true},
        {"  0123456789ABCDEF0123456789ABCDEF\n", true},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"0123456789abcdeg0123456789abcdef", false},
        {"01234567-89ab-cdef-0123-456789abcdef", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents.toStdString());
        const std::optional<QString> id = InstallCount::usableMachineID(c.contents);
        ASSERT_EQ(id.has_value(), c.usable);
        if (id) {
            // The derived number is the same for both usable forms, so case and padding do not
            // change it.
            EXPECT_EQ(InstallCount::derivedNumber("vexlin", *id), numberOfMachineId);
        }
    }
}

TEST(InstallationNumber, FallsBackToTheSecondFileThenToAStoredRandomNumber) {
    testsupport::TempDir dir;
    const QString settings = dir.file("VexlinCapture.conf");
    const QString empty = dir.file("etc-machine-id");
    const QString dbus = dir.file("dbus-machine-id");
    // The first file holds no usable id, so the second one is read; the derived number is not
    // written to the settings.
    testsupport::writeAll(empty, "uninitialized\n");
    testsupport::writeAll(dbus, QByteArray(machineId) + '\n');
    InstallCount count(settings);
    count.setMachineIdFiles({empty, dbus});
    EXPECT_EQ(count.installationNumber(), numberOfMachineId);
    EXPECT_FALSE(QSettings(settings, QSettings::IniFormat).contains("installationNumber"));

    // With no readable id file, the number comes from the settings: a stored value is kept only in
    // its lowercase valid form, otherwise a valid number replaces it.
    count.setMachineIdFiles({dir.file("missing")});
    struct Case {
        const char* stored;
        bool kept;
    };
    const Case cases[] = {
        {"6f1c2a7e-8b3d-4c5e-9f10-1a2b3c4d5e6f", true},
        {"6F1C2A7E-8B3D-4C5E-9F10-1A2B3C4D5E6F", false},
        {"6f1c2a7e-8b3d-4c5e-9f10-1a2b3c4d5e6z", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QSettings(settings, QSettings::IniFormat).setValue("installationNumber", c.stored);
        const QString number = count.installationNumber();
        EXPECT_TRUE(InstallCount::isValidNumber(number));
        EXPECT_EQ(number == QLatin1String(c.stored), c.kept);
        // The fallback stays the same from one read to the next.
        EXPECT_EQ(count.installationNumber(), number);
    }
}

TEST(InstallationNumber, ReviewLinkHasTheSiteLanguageFolder) {
    const QUrl root("https://vexlin.app/");
    const QString number = numberOfMachineId;
    // "pt-BR" gets the folder "pt-br", while "pt-PT" and "en" get none, and the number goes in the
    // fragment after #install=.
    EXPECT_EQ(InstallCount::reviewURL(root, number, "pt-BR").toString(),
              "https://vexlin.app/pt-br/vexlin/review#install=" + number);
    EXPECT_EQ(InstallCount::reviewURL(root, number, "pt-PT").toString(),
              "https://vexlin.app/vexlin/review#install=" + number);
    EXPECT_EQ(InstallCount::reviewURL(root, number, "en").toString(),
              "https://vexlin.app/vexlin/review#install=" + number);
}

TEST(InstallCountDay, IsTheUtcDate) {
    // Thirty seconds on each side of midnight UTC fall on different days.
    EXPECT_EQ(InstallCount::dayKey(utc("2026-03-01T23:59:30Z")), "2026-03-01");
    EXPECT_EQ(InstallCount::dayKey(utc("2026-03-02T00:00:30Z")), "2026-03-02");
    // 01:30 in Berlin is still the day before in UTC.
    EXPECT_EQ(InstallCount::dayKey(QDateTime::fromString("2026-03-02T01:30:00+02:00", Qt::ISODate)),
              "2026-03-01");
}

} // namespace
