#include "service/ServiceAddress.h"
#include "support/EventLoop.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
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

TEST(ServiceAddress, RedirectsAreFollowedOnlyToAllowedAddresses) {
    testsupport::LocalHttpServer server;
    const QByteArray here = server.base().toString().toUtf8();
    const QByteArray port = QByteArray::number(server.port());
    server.respond("/target", {200, "arrived", {}});
    struct Case {
        QByteArray location;
        bool followed;
    };
    const Case cases[] = {
        {here + "/target", true},
        {"/target", true},
        {"http://localhost:" + port + "/target", false},
        {"file:///etc/hostname", false},
        {"http://127.0.0.2:" + port + "/target", false},
    };
    QNetworkAccessManager network;
    for (const Case& c : cases) {
        server.respond("/moved", {302, {}, {{"Location", c.location}}});
        const qsizetype before = server.requestsFor("/target").size();
        QNetworkRequest request(QUrl(server.base().toString() + QStringLiteral("/moved")));
        service::applyServicePolicy(request);
        QNetworkReply* reply = network.get(request);
        service::guardServiceRedirects(reply);
        ASSERT_TRUE(testsupport::waitFor(5000, [reply] { return reply->isFinished(); }));
        if (c.followed) {
            EXPECT_EQ(reply->error(), QNetworkReply::NoError) << c.location.constData();
            EXPECT_EQ(reply->readAll(), "arrived");
        } else {
            EXPECT_NE(reply->error(), QNetworkReply::NoError) << c.location.constData();
            EXPECT_EQ(server.requestsFor("/target").size(), before) << c.location.constData();
        }
        reply->deleteLater();
    }
}

// A total time aborts a reply that trickles in past it; a total of 0 sets
// no limit, as a transfer timeout of 0 does.
TEST(ServiceAddress, TotalTimeOfZeroSetsNoLimit) {
    testsupport::LocalHttpServer server;
    testsupport::LocalHttpServer::Response slow{200, "whole", {}};
    slow.trickleMs = 5;
    server.respond("/slow", slow);
    struct Case {
        std::chrono::milliseconds total;
        bool cut;
    };
    const Case cases[] = {{std::chrono::milliseconds(0), false},
                          {std::chrono::milliseconds(50), true}};
    QNetworkAccessManager network;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total.count());
        QNetworkReply* reply =
            network.get(QNetworkRequest(QUrl(server.base().toString() + QStringLiteral("/slow"))));
        service::limitTotalTime(reply, c.total);
        ASSERT_TRUE(testsupport::waitFor(20'000, [reply] { return reply->isFinished(); }));
        EXPECT_EQ(service::passedDeadline(reply), c.cut);
        if (c.cut) {
            EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
        } else {
            EXPECT_EQ(reply->error(), QNetworkReply::NoError);
            EXPECT_EQ(reply->readAll(), "whole");
        }
        reply->deleteLater();
    }
}

TEST(ServiceAddress, CertificatesAreAlwaysVerified) {
    QNetworkRequest request(QUrl(QStringLiteral("https://vexlin.app/")));
    service::applyServicePolicy(request);
    EXPECT_EQ(request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              int(QNetworkRequest::UserVerifiedRedirectPolicy));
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
