#include "service/ServiceAddress.h"
#include "support/TempDir.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(ServiceAddress, EndpointsFollowTheAddressRule) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("VexlinCapture.conf"));
    struct Case {
        const char* configured; // nullptr: the key is absent
        const char* expected;   // nullptr: nothing may be sent
    };
    const Case cases[] = {
        {nullptr, "https://vexlin.app/updates/linux.json"},
        {"", "https://vexlin.app/updates/linux.json"},
        {"https://staging.example.org", "https://staging.example.org/updates/linux.json"},
        {"https://staging.example.org/base/",
         "https://staging.example.org/base/updates/linux.json"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/updates/linux.json"},
        {"http://localhost:8123", nullptr},
        {"http://127.0.0.2", nullptr},
        {"http://vexlin.app", nullptr},
        {"ftp://vexlin.app", nullptr},
        {"file:///etc", nullptr},
        {"https://user:secret@vexlin.app", nullptr},
        {"https://", nullptr},
        {"not a url at all", nullptr},
    };
    for (const Case& c : cases) {
        {
            QSettings store(file, QSettings::IniFormat);
            c.configured
                ? store.setValue(QStringLiteral("serviceBaseURL"), QString::fromUtf8(c.configured))
                : store.remove(QStringLiteral("serviceBaseURL"));
        }
        const auto endpoint = service::serviceEndpoint(service::configuredServiceBase(file),
                                                       QStringLiteral("/updates/linux.json"));
        if (c.expected) {
            ASSERT_TRUE(endpoint.has_value()) << c.configured;
            EXPECT_EQ(endpoint->toString(), QString::fromUtf8(c.expected)) << c.configured;
        } else {
            EXPECT_FALSE(endpoint.has_value())
                << c.configured << " -> " << endpoint->toString().toStdString();
        }
    }
}

// Plain HTTP is for a configured local address alone, and there only to that
// same scheme, host and port; a redirect never leaves HTTPS.
TEST(ServiceAddress, PlainHttpGoesOnlyToTheConfiguredLocalAddress) {
    struct Case {
        const char* base;
        const char* from; // nullptr: the request's own address
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"https://vexlin.app", nullptr, "https://cdn.example.org/a", true},
        {"https://vexlin.app", nullptr, "http://127.0.0.1:8123/a", false},
        {"https://vexlin.app", nullptr, "http://127.0.0.1/a", false},
        {"https://127.0.0.1:8443", nullptr, "http://127.0.0.1:8443/a", false},
        {"http://127.0.0.1:8123/base", nullptr, "http://127.0.0.1:8123/other", true},
        {"http://127.0.0.1:8123", nullptr, "HTTP://127.0.0.1:8123/a", true},
        {"http://127.0.0.1:8123", nullptr, "http://127.0.0.1:8124/a", false},
        {"http://127.0.0.1:8123", nullptr, "http://127.0.0.1/a", false},
        {"http://127.0.0.1", nullptr, "http://127.0.0.1:80/a", true},
        {"http://127.0.0.1:8123", nullptr, "http://localhost:8123/a", false},
        {"http://127.0.0.1:8123", nullptr, "http://user@127.0.0.1:8123/a", false},
        {"http://127.0.0.1:8123", nullptr, "https://vexlin.app/a", true},
        {"http://127.0.0.2:8123", nullptr, "http://127.0.0.2:8123/a", false},
        {"http://vexlin.app", nullptr, "http://vexlin.app/a", false},
        {"http://127.0.0.1:8123", "https://vexlin.app/a", "http://127.0.0.1:8123/b", false},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/a", "http://127.0.0.1:8123/b", true},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/a", "https://vexlin.app/b", true},
        {"https://vexlin.app", "https://vexlin.app/a", "https://cdn.example.org/b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.base << " " << (c.from ? c.from : "") << " -> " << c.to);
        const service::ServiceAddressRule rule(QUrl(QString::fromUtf8(c.base)));
        const QUrl to(QString::fromUtf8(c.to));
        EXPECT_EQ(c.from ? rule.allowsRedirect(QUrl(QString::fromUtf8(c.from)), to)
                         : rule.allows(to),
                  c.allowed);
    }
    // Without a configured base, HTTPS alone.
    EXPECT_TRUE(service::ServiceAddressRule().allows(QUrl(QStringLiteral("https://vexlin.app/a"))));
    EXPECT_FALSE(
        service::ServiceAddressRule().allows(QUrl(QStringLiteral("http://127.0.0.1:8123/a"))));
}

TEST(OsVersion, KernelReleaseGivesItsLeadingDottedNumbers) {
    struct Case {
        const char* release;
        service::OsVersion version;
        const char* sent;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0}, "6.1"},
        {"6.12.9+bpo-amd64", {6, 12, 9}, "6.12.9"},
        {"6.18.44", {6, 18, 44}, "6.18.44"},
        {"5.15.0", {5, 15, 0}, "5.15"},
        {"7", {7, 0, 0}, "7.0"},
        {"6.2.3.4", {6, 2, 3}, "6.2.3"},
        {"6.", {6, 0, 0}, "6.0"},
        {"6..1", {6, 0, 0}, "6.0"},
        {"generic", {0, 0, 0}, "0.0"},
        {"", {0, 0, 0}, "0.0"},
    };
    for (const Case& c : cases) {
        const service::OsVersion got = service::parseKernelRelease(QString::fromUtf8(c.release));
        EXPECT_EQ(got, c.version) << c.release;
        EXPECT_EQ(service::osVersionString(got), QString::fromUtf8(c.sent)) << c.release;
    }
    EXPECT_GT(service::currentOsVersion().major, 0);
}

} // namespace
