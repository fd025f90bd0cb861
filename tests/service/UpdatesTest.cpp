/*
 * Tests service::Updates through a Fixture that plugs a local HTTP server, a fake clock, a
 * recording alert presenter and an install callback into its Environment. Manifest decoding,
 * applicability and the stored announcement record are tested as plain functions. Fetch tests feed
 * the primary path answers that fail, redirect, trickle or never end, and check that the fallback
 * path is asked exactly once. Schedule tests move FakeClock forward with advanceTo, which fires
 * the one pending wake-up and waits for the check it starts to set the next one. Alert tests swap
 * in presenters that pick buttons or start a nested menu check while an alert is still up.
 */
#include "service/Updates.h"
#include "app/AlertPresenter.h"
#include "support/EventLoop.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"

#include <QSettings>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using service::UpdateManifest;
using testsupport::LocalHttpServer;

// Build 20 is above the fixture's currentBuild of 10, so this manifest applies. It has a single
// closing brace, which is what serve(critical) relies on to append the flag.
const QByteArray goodManifest =
    R"({"version":"2.0","build":20,"download":"https://vexlin.app/d/2.0.tar.gz"})";

// An alert presenter that records every alert and answers with a fixed button.
class RecordingAlerts : public app::AlertPresenter {
public:
    // Every alert is recorded before the fixed answer is returned. With the default -1, the tests
    // that keep it see nothing installed.
    int run(const app::Alert& alert) override {
        shown.append(alert);
        return answer;
    }
    QList<app::Alert> shown;
    int answer = -1;
};

// elapsed is the only time source, so now() and elapsedMs() always move together. Only one wake-up
// is held, and a later wakeAt replaces the earlier one.
class FakeClock : public service::UpdateClock {
public:
    qint64 elapsedMs() const override { return elapsed; }
    QDateTime now() const override { return start.addMSecs(elapsed); }
    void wakeAt(qint64 atMs, std::function<void()> fire) override {
        wakeTime = atMs;
        pending = std::move(fire);
    }
    void cancelWake() override { pending = nullptr; }
    // Moves time on, firing wake-ups that fall due, each after the network
    // work it started has settled.
    void advanceTo(qint64 ms) {
        // Each due wake-up runs with elapsed set to its own time, so the fired code sees the
        // moment it was scheduled for rather than the target ms.
        while (pending && wakeTime <= ms) {
            elapsed = wakeTime;
            // pending is cleared before the call, so a wakeAt made inside fire (the reschedule)
            // survives instead of being wiped afterwards.
            auto fire = std::exchange(pending, nullptr);
            fire();
            // The result of waitFor is ignored. If no new wake-up is set within 5 s, pending stays
            // null, the loop ends and time jumps straight to ms.
            testsupport::waitFor(5000, [this] { return pending != nullptr; });
        }
        elapsed = ms;
    }
    // A fixed UTC start keeps now() reproducible, and tests date stored alerts relative to it.
    QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    qint64 elapsed = 0;
    qint64 wakeTime = 0;
    std::function<void()> pending;
};

// Members are built in declaration order: settings needs dir, and the constructor needs
// server.base(). updates is declared last, so it is destroyed first, while the clock, alerts and
// server it points at still exist.
struct Fixture {
    testsupport::TempDir dir;
    QString settings = dir.file(QStringLiteral("VexlinCapture.conf"));
    LocalHttpServer server;
    FakeClock clock;
    RecordingAlerts alerts;
    app::ScopedAlertPresenter scoped{alerts};
    QList<UpdateManifest> installed;
    std::unique_ptr<service::Updates> updates;

    explicit Fixture(QStringList arguments = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // The temporary QSettings writes the key when it is destroyed at the end of the statement,
        // before Updates reads the file.
        QSettings(settings, QSettings::IniFormat)
            .setValue(QStringLiteral("serviceBaseURL"), server.base().toString());
        // Build 10 and OS 6.1.0 are the baseline that manifests are judged against. install only
        // records the manifest. Fetch tests shorten the 20 s default timeout.
        updates = std::make_unique<service::Updates>(service::Updates::Environment{
            .settingsPath = settings,
            .clock = &clock,
            .currentBuild = 10,
            .os = {6, 1, 0},
            .arguments = arguments,
            .install = [this](const UpdateManifest& m) { installed.append(m); },
            .openUrl = {},
            .requestTimeout = timeout,
        });
    }
    void serve(const QByteArray& body, bool critical = false) {
        QByteArray document = body;
        if (critical) {
            // Example: goodManifest ends in a URL followed by the closing brace, and the rewritten
            // document ends with that URL, then ,"critical":true and the brace.
            document.replace("}", R"(,"critical":true})");
        }
        // The response is status, body, headers. Only the primary path is set, so a fallback
        // request gets whatever the server answers for an unset path.
        server.respond(service::Updates::primaryPath, {200, document, {}});
    }
    void checkNow(bool userInitiated) {
        bool done = false;
        // ASSERT_TRUE in a void helper returns only from checkNow, so a timed-out check does not
        // stop the calling test by itself.
        updates->check(userInitiated, [&] { done = true; });
        ASSERT_TRUE(testsupport::waitFor(10000, [&] { return done; }));
    }
    // Only primary-path requests are counted. Scheduled and menu checks are told apart by how this
    // count grows.
    qsizetype fetches() const { return server.requestsFor(service::Updates::primaryPath).size(); }
};

// Leaves its first alert up while the user checks from the menu (closing that
// check's own alert with Later), then chooses Update.
class UpdateAfterACheck : public app::AlertPresenter {
public:
    explicit UpdateAfterACheck(Fixture& f) : f_(f) {}
    // Alerts after the first are answered with -1, which the class comment calls Later.
    int run(const app::Alert& alert) override {
        shown.append(alert);
        if (shown.size() > 1) {
            return -1;
        }
        // The nested menu check runs to completion while this first alert's run is still on the
        // stack. Only then does it return 0, the index of Update.
        f_.checkNow(true);
        return 0;
    }
    QList<app::Alert> shown;

private:
    Fixture& f_;
};

// Unknown keys and null optional fields are accepted. Wrong JSON types, a missing download, file
// or plain-http URLs in any URL-like field, a string critical, a numeric minimum_os and non-object
// documents are refused.
TEST(UpdateManifest, StrictDecoding) {
    struct Case {
        const char* body;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"version":"2.0","build":20,"download":"https://vexlin.app/a.tar.gz"})", true},
        {R"({"version":"2.0","build":20,"download":"https://vexlin.app/a","critical":null,"x":[1]})",
         true},
        {R"({"version":"2.0","build":20,"download":"https://vexlin.app/a","file":null})", true},
        {R"({"version":"2.0","build":1.5,"download":"https://vexlin.app/a"})", false},
        {R"({"version":"2.0","build":"20","download":"https://vexlin.app/a"})", false},
        {R"({"version":2,"build":20,"download":"https://vexlin.app/a"})", false},
        {R"({"version":"2.0","build":20})", false},
        {R"({"version":"2.0","build":20,"download":"file:///etc/passwd"})", false},
        {R"({"version":"2.0","build":20,"download":"https://vexlin.app/a","file":"file:///x"})",
         false},
        {R"({"version":"2.0","build":20,"download":"https://vexlin.app/a","notes":"javascript:x"})",
         false},
        {R"({"version":"2.0","build":20,"download":"http://vexlin.app/a"})", false},
        {R"({"version":"2.0","build":20,"download":"https://vexlin.app/a","critical":"yes"})",
         false},
        {R"({"version":"2.0","build":20,"download":"https://vexlin.app/a","minimum_os":6})", false},
        {R"([1,2])", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(service::decodeManifest(c.body).has_value(), c.decodes) << c.body;
    }
    const auto critical = service::decodeManifest(
        R"({"version":"2.0","build":20,"download":"https://vexlin.app/a","critical":true})");
    ASSERT_TRUE(critical);
    EXPECT_TRUE(critical->critical);
    // 64 KiB of spaces after the opening brace is still valid JSON, so the refusal here comes from
    // the document's size alone.
    QByteArray padded = goodManifest;
    padded.insert(1, QByteArray(64 * 1024, ' '));
    EXPECT_FALSE(service::decodeManifest(padded).has_value());
}

// A trusted HTTPS service that redirects both manifest addresses to a local
// plain-HTTP port, or whose manifest sends the download there: no request
// goes to that port, and no update is offered. With that port configured as
// the service, the same manifest is taken.
TEST(UpdateCheck, NothingLeavesHttpsForPlainHttp) {
    // The test authority is installed for the test's lifetime, so the HTTPS server's certificate
    // verifies.
    const testsupport::TestCertificateAuthority authority;
    const testsupport::TrustedAuthority trusted(authority);
    Fixture f;
    LocalHttpServer secure(authority.serverConfiguration());
    // The download in this manifest points at the plain-HTTP fixture server, so it can be served
    // from either server.
    const QByteArray plainManifest = R"({"version":"2.0","build":20,"download":")" +
                                     f.server.base().toEncoded() + R"(/d/2.0.tar.gz"})";
    f.serve(plainManifest);
    // The plain server answers both paths, so any request that reached it would be seen in
    // f.server.requests().
    f.server.respond(service::Updates::fallbackPath, {200, goodManifest, {}});
    QSettings(f.settings, QSettings::IniFormat)
        .setValue(QStringLiteral("serviceBaseURL"), secure.base().toString());
    const QByteArray plain = f.server.base().toEncoded();
    qsizetype checks = 0;
    // Each iteration redirects both paths to the plain server. Every check must ask the secure
    // server once per path and refuse both redirects, so each count equals the number of checks so
    // far.
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        for (const QByteArray& path :
             {service::Updates::primaryPath, service::Updates::fallbackPath}) {
            secure.respond(path, {status, "Moved", {{"Location", plain + path}}});
        }
        f.checkNow(true);
        ++checks;
        EXPECT_EQ(secure.requestsFor(service::Updates::primaryPath).size(), checks);
        EXPECT_EQ(secure.requestsFor(service::Updates::fallbackPath).size(), checks);
        EXPECT_TRUE(f.server.requests().isEmpty());
        EXPECT_FALSE(f.updates->available());
    }
    // Now the manifest comes straight from HTTPS, but its plain-http download is still refused and
    // nothing is installed or fetched.
    secure.respond(service::Updates::primaryPath, {200, plainManifest, {}});
    f.checkNow(true);
    EXPECT_FALSE(f.updates->available());
    EXPECT_TRUE(f.installed.isEmpty());
    EXPECT_TRUE(f.server.requests().isEmpty());

    // Only the configured base changes here; the manifest, with its plain-http download, stays as
    // it was.
    QSettings(f.settings, QSettings::IniFormat)
        .setValue(QStringLiteral("serviceBaseURL"), f.server.base().toString());
    f.checkNow(true);
    ASSERT_TRUE(f.updates->available());
    EXPECT_EQ(f.updates->available()->download.toEncoded(), plain + "/d/2.0.tar.gz");
}

TEST(UpdateManifest, Applicability) {
    struct Case {
        qint64 build;
        const char* minimum; // nullptr: none
        service::OsVersion os;
        bool applies;
    };
    const Case cases[] = {
        {11, nullptr, {6, 1, 0}, true}, {10, nullptr, {6, 1, 0}, false},
        {9, nullptr, {6, 1, 0}, false}, {11, "6.2", {6, 1, 9}, false},
        {11, "6.2", {6, 2, 0}, true},   {11, "6.2", {7, 0, 0}, true},
        {11, "6", {6, 9, 3}, true},     {11, "6..2", {6, 2, 0}, true},
        {11, "word", {0, 0, 0}, true},  {11, "6.2.1.9", {6, 2, 1}, true},
    };
    for (const Case& c : cases) {
        UpdateManifest manifest;
        manifest.build = c.build;
        manifest.download = QUrl(QStringLiteral("https://a/b"));
        if (c.minimum) {
            manifest.minimumOS = QString::fromUtf8(c.minimum);
        }
        EXPECT_EQ(manifest.isApplicable(10, c.os), c.applies) << c.build << " " << c.minimum;
    }
    struct Build {
        const char* text;
        qint64 value;
    };
    // Only a whole integer with an optional sign parses. Fractions, empty text, letters and 20
    // nines (more than qint64's roughly 9.22e18) all give 0.
    const Build builds[] = {{"42", 42},
                            {"+7", 7},
                            {"-3", -3},
                            {"1.2", 0},
                            {"", 0},
                            {"x", 0},
                            {"99999999999999999999", 0}};
    for (const Build& b : builds) {
        EXPECT_EQ(service::parseBuildNumber(QString::fromUtf8(b.text)), b.value) << b.text;
    }
}

TEST(UpdateManifest, AnnouncementRecordRoundTripsInUtc) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("s.conf"));
    // Loading a file that has no record yields the default record.
    EXPECT_EQ(service::UpdateAnnouncement::load(file), service::UpdateAnnouncement{});
    const QDateTime date(QDate(2025, 3, 1), QTime(9, 0, 5), Qt::UTC);
    // The record holds announced build 20 and a critical alert for build 20 shown at the given
    // date.
    service::UpdateAnnouncement record{20, service::UpdateAnnouncement::CriticalAlert{20, date}};
    record.save(file);
    EXPECT_EQ(QSettings(file, QSettings::IniFormat)
                  .value(QStringLiteral("criticalUpdateAlertDate"))
                  .toString(),
              QStringLiteral("2025-03-01T09:00:05Z"));
    EXPECT_EQ(service::UpdateAnnouncement::load(file), record);
    // Clearing the critical alert removes its keys from the file rather than leaving stale values
    // behind.
    record.criticalAlert.reset();
    record.save(file);
    EXPECT_FALSE(
        QSettings(file, QSettings::IniFormat).contains(QStringLiteral("criticalUpdateAlertBuild")));
    EXPECT_EQ(service::UpdateAnnouncement::load(file), record);
}

TEST(UpdatesFetch, EveryPrimaryFailureFallsBackOnce) {
    struct Case {
        const char* name;
        LocalHttpServer::Response primary;
    };
    // At one byte per 100 ms, a million bytes would take about 100,000 s. Every gap stays under
    // the 1500 ms timeout, so only an overall deadline can end the fetch.
    LocalHttpServer::Response trickle;
    trickle.generated = 1'000'000;
    trickle.trickleMs = 100;
    // Only a 200 with a valid, small manifest counts as success: 201, 304 and 500 fail, and so do
    // bad manifests, oversize bodies, dropped connections and trickling answers. The fourth
    // Response field drops the connection.
    const Case cases[] = {
        {"404", {404, goodManifest, {}}},
        {"201", {201, goodManifest, {}}},
        {"304", {304, {}, {}}},
        {"500", {500, goodManifest, {}}},
        {"no download", {200, R"({"version":"2.0","build":20})", {}}},
        {"file download", {200, R"({"version":"2.0","build":20,"download":"file:///etc"})", {}}},
        {"1 MiB", {200, goodManifest + QByteArray(1024 * 1024, ' '), {}}},
        {"refused", {200, {}, {}, true}},
        // A byte every 100 ms never falls silent for the transfer timeout.
        {"trickling past the deadline", trickle},
    };
    const QByteArray fallbackBody =
        R"({"version":"3.0","build":30,"download":"https://vexlin.app/d/3.0.tar.gz"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({}, std::chrono::milliseconds(1500));
        f.server.respond(service::Updates::primaryPath, c.primary);
        f.server.respond(service::Updates::fallbackPath, {200, fallbackBody, {}});
        // The outer optional is set once the callback runs. The inner one holds the manifest, or
        // nullopt when both paths failed.
        std::optional<std::optional<UpdateManifest>> got;
        f.updates->fetchManifest([&](std::optional<UpdateManifest> m) { got = m; });
        ASSERT_TRUE(testsupport::waitFor(10000, [&] { return got.has_value(); }));
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->build, 30);
        EXPECT_EQ(f.server.requestsFor(service::Updates::fallbackPath).size(), 1);
        // Once, also when the server drops the connection without answering.
        EXPECT_EQ(f.server.requestsFor(service::Updates::primaryPath).size(), 1);
        // Every request to either path must be a GET carrying the fixed User-Agent.
        for (const auto& request : f.server.requests()) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.headers.value("user-agent"), "Vexlin");
        }
    }
}

// An answer without end, as fast as the program takes it: the fetch is cut at
// the manifest's cap, its connection closed, the fallback fetched, and the
// program's memory stays small. Qt's own HTTP reading took a head without end
// byte by byte for good, so the fallback never went out.
TEST(UpdatesFetch, AnAnswerWithoutEndIsCutAndTheFallbackFetched) {
    using Endless = LocalHttpServer::Response::Endless;
    const struct {
        const char* name;
        Endless kind;
    } cases[] = {
        {"one header without end", Endless::headerValue},
        {"header fields without end", Endless::headerFields},
        {"a body without end", Endless::body},
    };
    const QByteArray fallbackBody =
        R"({"version":"3.0","build":30,"download":"https://vexlin.app/d/3.0.tar.gz"})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({}, std::chrono::seconds(3));
        LocalHttpServer::Response endless;
        endless.endless = c.kind;
        f.server.respond(service::Updates::primaryPath, endless);
        f.server.respond(service::Updates::fallbackPath, {200, fallbackBody, {}});
        // Peak memory is checked only where resetPeakMemory reports that it can measure. The limit
        // below is 100 MiB, that is 104,857,600 bytes.
        const bool measured = testsupport::resetPeakMemory();
        std::optional<std::optional<UpdateManifest>> got;
        f.updates->fetchManifest([&](std::optional<UpdateManifest> m) { got = m; });
        ASSERT_TRUE(testsupport::waitFor(30'000, [&] { return got.has_value(); }));
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->build, 30);
        EXPECT_EQ(f.server.requestsFor(service::Updates::fallbackPath).size(), 1);
        // endlessOpen reaching 0 shows that the service closed the endless connection itself, not
        // just that the fallback arrived.
        EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return f.server.endlessOpen() == 0; }))
            << "the connection was left open";
        if (measured) {
            EXPECT_LT(testsupport::peakMemory().value_or(0), 100 << 20);
        }
    }
}

TEST(UpdatesFetch, RedirectsAreFollowedOnlyToAllowedAddresses) {
    const QByteArray movedBody =
        R"({"version":"4.0","build":40,"download":"https://vexlin.app/d/4.0.tar.gz"})";
    const QByteArray fallbackBody =
        R"({"version":"3.0","build":30,"download":"https://vexlin.app/d/3.0.tar.gz"})";
    const struct {
        const char* name;
        int status;
        QByteArray location;
        qint64 build;
    } cases[] = {
        {"302 on the same server", 302, "/moved.json", 40},
        {"308 on the same server", 308, "/moved.json", 40},
        {"to a host the rule refuses", 302, "http://localhost:1/moved.json", 30},
        {"without a target", 302, {}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({}, std::chrono::seconds(10));
        LocalHttpServer::Response redirect{c.status, "Moved", {}};
        if (!c.location.isEmpty()) {
            redirect.headers = {{"Location", c.location}};
        }
        f.server.respond(service::Updates::primaryPath, redirect);
        f.server.respond("/moved.json", {200, movedBody, {}});
        f.server.respond(service::Updates::fallbackPath, {200, fallbackBody, {}});
        std::optional<std::optional<UpdateManifest>> got;
        f.updates->fetchManifest([&](std::optional<UpdateManifest> m) { got = m; });
        ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return got.has_value(); }));
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->build, c.build);
    }
}

TEST(UpdatesSchedule, TheInstallFlagCountsAloneOrWithAYes) {
    const QString flag = QStringLiteral("-VexlinInstallUpdateNow");
    const struct {
        QStringList arguments;
        bool requested;
    } cases[] = {
        {{}, false},
        {{flag}, true},
        {{flag, "--other"}, true},
        {{flag, "YES"}, true},
        {{flag, "true"}, true},
        {{flag, "1"}, true},
        {{flag, "NO"}, false},
        {{flag, "0"}, false},
        {{flag, "false"}, false},
        {{"-VexlinInstallUpdateNowish"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service::Updates::installNowRequested(c.arguments), c.requested)
            << c.arguments.join(' ').toStdString();
    }
}

TEST(UpdatesSchedule, FirstCheckAfterAMinuteOrFiveSecondsWithTheInstallFlag) {
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("-VexlinInstallUpdateNow")},
          QStringList{QStringLiteral("-VexlinInstallUpdateNow"), QStringLiteral("YES")}}) {
        const bool flag = !arguments.isEmpty();
        Fixture f(arguments);
        f.serve(goodManifest);
        f.updates->start();
        // With the flag, the first wake-up is at 5,000 ms; without it, at 60,000 ms. advanceTo(due
        // - 1) leaves that wake-up pending, so no fetch happens before it.
        const qint64 due = flag ? 5'000 : 60'000;
        f.clock.advanceTo(due - 1);
        EXPECT_EQ(f.fetches(), 0);
        f.clock.advanceTo(due);
        EXPECT_EQ(f.fetches(), 1);
        // With the flag, the release installs without an alert. Without it, the one alert gets -1
        // and nothing installs.
        EXPECT_EQ(f.installed.size(), flag ? 1 : 0);
        EXPECT_EQ(f.alerts.shown.size(), flag ? 0 : 1);
    }
}

TEST(UpdatesSchedule, OrdinaryReleaseAnnouncedOnceByScheduleAndAtEveryMenuCheck) {
    Fixture f;
    f.serve(goodManifest);
    f.updates->start();
    f.clock.advanceTo(60'000);
    ASSERT_EQ(f.alerts.shown.size(), 1);
    // escapeButton 1 makes Escape choose Later.
    EXPECT_EQ(f.alerts.shown[0].buttons, (QStringList{"Update", "Later"}));
    EXPECT_EQ(f.alerts.shown[0].escapeButton, 1);
    // The second fetch happens within the next day. The stored announcedBuild of 20 keeps the
    // scheduled check silent, while both menu checks show an alert again.
    f.clock.advanceTo(60'000 + 86'400'000); // the next day's check
    EXPECT_EQ(f.fetches(), 2);
    EXPECT_EQ(f.alerts.shown.size(), 1);
    f.checkNow(true);
    f.checkNow(true);
    EXPECT_EQ(f.alerts.shown.size(), 3);
    ASSERT_TRUE(f.updates->available());
    EXPECT_EQ(f.updates->available()->build, 20);
}

TEST(UpdatesSchedule, CriticalReleaseRemindsAfterFourHoursNotSooner) {
    Fixture f;
    f.serve(goodManifest, true);
    f.updates->start();
    f.clock.advanceTo(60'000);
    ASSERT_EQ(f.alerts.shown.size(), 1);
    EXPECT_TRUE(f.alerts.shown[0].critical);
    // Rewrites the stored alert date so that, when the tick at tickMs fires, the last critical
    // alert is secondsBeforeTick seconds old.
    const auto alertedAt = [&](qint64 secondsBeforeTick, qint64 tickMs) {
        service::UpdateAnnouncement record = service::UpdateAnnouncement::load(f.settings);
        record.criticalAlert->date = f.clock.start.addMSecs(tickMs).addSecs(-secondsBeforeTick);
        record.save(f.settings);
    };
    // 3,660,000 ms is the hourly tick after the first one at 60,000. An alert 14,399 s old is one
    // second short of four hours, so no reminder is shown.
    alertedAt(14'399, 3'660'000);
    f.clock.advanceTo(3'660'000);
    EXPECT_EQ(f.alerts.shown.size(), 1);
    // At 14,400 s, exactly four hours, the next hourly tick reminds. The fetch count stays 1, so
    // the reminder reuses the release already found.
    alertedAt(14'400, 7'260'000);
    f.clock.advanceTo(7'260'000);
    EXPECT_EQ(f.alerts.shown.size(), 2);
    EXPECT_EQ(f.fetches(), 1);
}

// An alert stays up as long as the user leaves it, and checks go on meanwhile: one that
// withdraws the release, or finds a newer one, must not change what the alert's Update
// installs, whether the alert came from the menu or as the reminder of a critical release.
TEST(UpdatesAlert, UpdateInstallsTheReleaseTheAlertShowedWhateverACheckFoundMeanwhile) {
    const QByteArray withdrawn =
        R"({"version":"1.0","build":10,"download":"https://vexlin.app/d"})";
    const QByteArray newer =
        R"({"version":"3.0","build":30,"download":"https://vexlin.app/d/3.0.tar.gz"})";
    struct Case {
        const char* name;
        bool reminder;
        QByteArray foundMeanwhile;
        bool availableAfter;
    };
    const Case cases[] = {
        {"menu, release withdrawn", false, withdrawn, false},
        {"menu, newer release", false, newer, true},
        {"reminder, release withdrawn", true, withdrawn, false},
        {"reminder, newer release", true, newer, true},
    };
    // A lambda per case: a failed assertion ends its own case, not the rest.
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.serve(goodManifest, true);
        // A non-menu check announces critical build 20. The fixture's presenter answers -1, so
        // nothing is installed yet.
        f.checkNow(false);
        ASSERT_EQ(f.alerts.shown.size(), 1);
        ASSERT_TRUE(f.updates->available());

        // For the rest of the case, alerts go to UpdateAfterACheck, and its nested check will find
        // foundMeanwhile.
        UpdateAfterACheck alerts(f);
        const app::ScopedAlertPresenter answering(alerts);
        f.serve(c.foundMeanwhile);
        if (c.reminder) {
            // Four hours after the first alert the hourly wake-up reminds.
            f.updates->start();
            service::UpdateAnnouncement record = service::UpdateAnnouncement::load(f.settings);
            // now() is still start here, so by the first wake-up at 60,000 ms the stored alert is
            // four hours and one minute old.
            record.criticalAlert->date = f.clock.now().addSecs(-4 * 3600);
            record.save(f.settings);
            f.clock.advanceTo(60'000);
        } else {
            f.updates->showUpdateAlert(*f.updates->available());
        }
        ASSERT_EQ(alerts.shown.size(), 2);
        // Two alerts are expected: the one answered Update and the nested check's own. The single
        // install is build 20, not whatever the nested check found.
        ASSERT_EQ(f.installed.size(), 1);
        EXPECT_EQ(f.installed[0].build, 20);
        EXPECT_EQ(f.installed[0].version, QStringLiteral("2.0"));
        EXPECT_TRUE(f.installed[0].critical);
        // Withdrawn build 10 is not above currentBuild 10, so nothing stays available, while newer
        // build 30 does.
        EXPECT_EQ(f.updates->available().has_value(), c.availableAfter);
    };
    for (const Case& c : cases) {
        run(c);
    }
}

TEST(UpdatesSchedule, AutomaticChecksOffMeansNoScheduledFetch) {
    Fixture f;
    f.serve(goodManifest);
    f.updates->setAutomaticChecks(false);
    f.updates->start();
    // Three days without a fetch show that no wake-up fetches while the switch is off. A menu
    // check still fetches.
    f.clock.advanceTo(3LL * 86'400'000);
    EXPECT_EQ(f.fetches(), 0);
    f.checkNow(true);
    EXPECT_EQ(f.fetches(), 1);
}

// The settings file is shared with every other part of the program: an
// announcement and the switch change their own keys and leave every other
// byte as it was, a save folder whose path is not UTF-8 among them.
TEST(UpdatesSchedule, AnnouncingAndTheSwitchChangeOnlyTheirOwnKeys) {
    Fixture f;
    // The 0xE9 byte makes the folder path invalid UTF-8, so any rewrite through a decode and
    // re-encode would change it.
    const QByteArray others = "[General]\n"
                              "playSounds=false\n"
                              "saveFolderBookmark=/home/caf\xe9/shots\n"
                              "serviceBaseURL=" +
                              f.server.base().toString().toUtf8() + "\n";
    testsupport::writeAll(f.settings, others);
    const auto withoutOwnKeys = [&] {
        QList<QByteArray> kept;
        for (const QByteArray& line : testsupport::readAll(f.settings).split('\n')) {
            // The service's own keys are dropped before comparing; the critical prefix covers both
            // the build and the date keys. Every other line must match what was written, byte for
            // byte.
            if (!line.startsWith("announcedUpdateBuild=") && !line.startsWith("critical") &&
                !line.startsWith("checkForUpdates=")) {
                kept.append(line);
            }
        }
        return kept.join('\n').toStdString();
    };

    f.serve(goodManifest, true);
    f.checkNow(false);
    ASSERT_EQ(f.alerts.shown.size(), 1);
    const service::UpdateAnnouncement record = service::UpdateAnnouncement::load(f.settings);
    EXPECT_EQ(record.announcedBuild, 20);
    ASSERT_TRUE(record.criticalAlert);
    EXPECT_EQ(record.criticalAlert->build, 20);
    // No time has passed on the fake clock, so the stored date equals start.
    EXPECT_EQ(record.criticalAlert->date, f.clock.now());
    EXPECT_EQ(withoutOwnKeys(), others.toStdString());

    f.updates->setAutomaticChecks(false);
    EXPECT_FALSE(f.updates->automaticChecks());
    EXPECT_EQ(withoutOwnKeys(), others.toStdString());
    f.updates->setAutomaticChecks(true);
    EXPECT_TRUE(f.updates->automaticChecks());

    // Saving a record with no critical alert drops the critical keys and leaves every other line
    // as it was.
    service::UpdateAnnouncement{20, std::nullopt}.save(f.settings);
    EXPECT_EQ(service::UpdateAnnouncement::load(f.settings),
              (service::UpdateAnnouncement{20, std::nullopt}));
    EXPECT_EQ(withoutOwnKeys(), others.toStdString());
}

TEST(UpdatesSchedule, MenuCheckWithBothEndpointsDownKeepsTheReleaseAndSaysSo) {
    Fixture f;
    f.serve(goodManifest);
    f.checkNow(true);
    ASSERT_TRUE(f.updates->available());
    // Primary answers 500 and the fallback drops the connection, so the menu check gets no
    // manifest.
    f.server.respond(service::Updates::primaryPath, {500, {}, {}});
    f.server.respond(service::Updates::fallbackPath, {200, {}, {}, true});
    f.checkNow(true);
    ASSERT_EQ(f.alerts.shown.size(), 2);
    EXPECT_EQ(f.alerts.shown.last().message,
              QStringLiteral("Vexlin Capture could not check for updates"));
    // The failure alert's informative text begins with the service host, and the release found
    // before stays available.
    EXPECT_TRUE(f.alerts.shown.last().informativeText.startsWith(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(f.updates->available());

    // Build 10 equals currentBuild, so a reachable service now reports up to date and clears the
    // available release.
    f.serve(R"({"version":"1.0","build":10,"download":"https://vexlin.app/d"})");
    f.checkNow(true);
    EXPECT_EQ(f.alerts.shown.last().message, QStringLiteral("Vexlin Capture is up to date"));
    EXPECT_FALSE(f.updates->available());
}

} // namespace
