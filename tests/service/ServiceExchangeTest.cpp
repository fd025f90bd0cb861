#include "service/ServiceExchange.h"
#include "support/EventLoop.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using testsupport::LocalHttpServer;
using Answer = std::optional<service::ServiceAnswer>;

// Runs a call to its end: the answer, or nothing when done was not called.
std::optional<Answer> exchange(service::ServiceCall call, int waitMs = 10'000) {
    std::optional<Answer> got;
    service::exchangeWithService(std::move(call), [&](Answer answer) { got = std::move(answer); });
    testsupport::waitFor(waitMs, [&] { return got.has_value(); });
    return got;
}

// A GET below the server, the address configured as the service's.
service::ServiceCall get(const LocalHttpServer& server, const QByteArray& path) {
    service::ServiceCall call;
    call.url = QUrl(server.base().toString() + QString::fromLatin1(path));
    call.addresses = service::ServiceAddressRule(server.base());
    return call;
}

TEST(ServiceExchange, RedirectsAreFollowedOnlyToAllowedAddresses) {
    LocalHttpServer server;
    // Another local server: plain HTTP goes to the configured address only.
    LocalHttpServer other;
    const QByteArray here = server.base().toString().toUtf8();
    const QByteArray port = QByteArray::number(server.port());
    server.respond("/target", {200, "arrived", {}});
    other.respond("/target", {200, "arrived elsewhere", {}});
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
        {other.base().toEncoded() + "/target", false},
        {"//127.0.0.1:" + QByteArray::number(other.port()) + "/target", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.constData());
        server.respond("/moved", {302, "moved", {{"Location", c.location}}});
        const qsizetype before = server.requestsFor("/target").size();
        const std::optional<Answer> got = exchange(get(server, "/moved"));
        ASSERT_TRUE(got && *got);
        if (c.followed) {
            EXPECT_EQ((*got)->status, 200);
            EXPECT_EQ((*got)->body, "arrived");
        } else {
            // The redirect itself is the answer.
            EXPECT_EQ((*got)->status, 302);
            EXPECT_EQ(server.requestsFor("/target").size(), before);
        }
    }
    EXPECT_TRUE(other.requests().isEmpty());
}

// A trusted HTTPS service that redirects to a local plain-HTTP port, with
// every kind of redirect: nothing goes there, not even when that port is the
// configured local address, and the redirect is the answer. A plain-HTTP
// address the call's rule refuses is not contacted at all.
TEST(ServiceExchange, NothingLeavesHttpsForPlainHttp) {
    const testsupport::TestCertificateAuthority authority;
    const testsupport::TrustedAuthority trusted(authority);
    LocalHttpServer secure(authority.serverConfiguration());
    LocalHttpServer plain;
    secure.respond("/here", {200, "over TLS", {}});
    plain.respond("/target", {200, "in plain text", {}});
    const QByteArray target = plain.base().toEncoded() + "/target";

    // The TLS server is reached and trusted.
    service::ServiceCall direct;
    direct.url = QUrl(secure.base().toString() + "/here");
    const std::optional<Answer> reached = exchange(direct);
    ASSERT_TRUE(reached && *reached);
    EXPECT_EQ((*reached)->body, "over TLS");

    for (const int status : {301, 302, 303, 307, 308}) {
        for (const bool plainConfigured : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << status << (plainConfigured ? " to the configured" : ""));
            secure.respond("/moved", {status, "moved", {{"Location", target}}});
            service::ServiceCall call;
            call.method = "POST";
            call.body = "installation number";
            call.url = QUrl(secure.base().toString() + "/moved");
            if (plainConfigured) {
                call.addresses = service::ServiceAddressRule(plain.base());
            }
            const qsizetype before = secure.requestsFor("/moved").size();
            const std::optional<Answer> got = exchange(std::move(call));
            ASSERT_TRUE(got && *got);
            EXPECT_EQ((*got)->status, status);
            EXPECT_EQ(secure.requestsFor("/moved").size(), before + 1);
        }
    }

    service::ServiceCall refused;
    refused.url = QUrl(QString::fromUtf8(target));
    const std::optional<Answer> got = exchange(std::move(refused));
    ASSERT_TRUE(got) << "the exchange did not end";
    EXPECT_FALSE(*got);
    EXPECT_TRUE(plain.requests().isEmpty());
}

// A redirect's own page is never read: one that never ends does not keep the
// target from being asked.
TEST(ServiceExchange, ARedirectIsLeftOnceItsHeadIsWhole) {
    LocalHttpServer server;
    server.respond("/target", {200, "arrived", {}});
    LocalHttpServer::Response moved{302, {}, {{"Location", "/target"}}};
    moved.endless = LocalHttpServer::Response::Endless::body;
    server.respond("/moved", moved);
    const std::optional<Answer> got = exchange(get(server, "/moved"));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->status, 200);
    EXPECT_EQ((*got)->body, "arrived");
    EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return server.endlessOpen() == 0; }));
}

// A streamed body goes on whole and in order, in parts, and not into the
// answer; its head is told first, with the length it declares.
TEST(ServiceExchange, AStreamedBodyIsHandedOnAsItComes) {
    QByteArray large(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i) {
        large[i] = char(i * 7 % 251);
    }
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength);
        LocalHttpServer server;
        LocalHttpServer::Response response{200, large, {}};
        response.noLength = !withLength;
        server.respond("/file", response);
        std::optional<std::pair<int, std::optional<qint64>>> head;
        QByteArray received;
        int parts = 0;
        service::ServiceCall call = get(server, "/file");
        call.bodyCap = large.size();
        call.stream = service::ServiceCall::BodyStream{
            .head =
                [&](int status, std::optional<qint64> length) {
                    EXPECT_TRUE(received.isEmpty());
                    head = {status, length};
                    return true;
                },
            .bytes =
                [&](QByteArrayView bytes) {
                    received += bytes;
                    ++parts;
                    return true;
                },
        };
        const std::optional<Answer> got = exchange(std::move(call));
        ASSERT_TRUE(got && *got);
        EXPECT_TRUE((*got)->complete);
        EXPECT_TRUE((*got)->body.isEmpty());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->first, 200);
        EXPECT_EQ(head->second, withLength ? std::optional<qint64>(large.size()) : std::nullopt);
        EXPECT_TRUE(received == large);
        EXPECT_GT(parts, 1);
    }
}

// A body refused at its head, or a part the receiver cannot take, ends the
// exchange there with an incomplete answer and closes the connection.
TEST(ServiceExchange, AStreamRefusedEndsTheExchange) {
    for (const bool atHead : {true, false}) {
        SCOPED_TRACE(atHead);
        LocalHttpServer server;
        LocalHttpServer::Response endless{200, {}, {}};
        endless.endless = LocalHttpServer::Response::Endless::body;
        server.respond("/file", endless);
        qint64 taken = 0;
        service::ServiceCall call = get(server, "/file");
        call.bodyCap = qint64(1) << 40;
        call.deadline = std::chrono::minutes(10);
        call.stream = service::ServiceCall::BodyStream{
            .head = [&](int, std::optional<qint64>) { return !atHead; },
            .bytes =
                [&](QByteArrayView bytes) {
                    taken += bytes.size();
                    return taken < 1024 * 1024;
                },
        };
        const std::optional<Answer> got = exchange(std::move(call));
        ASSERT_TRUE(got && *got);
        EXPECT_EQ((*got)->status, 200);
        EXPECT_FALSE((*got)->complete);
        EXPECT_EQ(taken == 0, atHead);
        EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return server.endlessOpen() == 0; }));
    }
}

// A server that stops sending is given up once it was silent for the limit,
// however far the deadline is; one that keeps sending slowly is not.
TEST(ServiceExchange, SilenceEndsAnExchangeThatTricklingDoesNot) {
    LocalHttpServer server;
    LocalHttpServer::Response stalled{200, "part", {{"Content-Length", "100"}}};
    stalled.stall = true;
    server.respond("/stalled", stalled);
    LocalHttpServer::Response trickle{200, "slow but whole", {}};
    trickle.trickleMs = 20;
    server.respond("/trickle", trickle);
    for (const QByteArray& path : {QByteArray("/stalled"), QByteArray("/trickle")}) {
        SCOPED_TRACE(path.constData());
        service::ServiceCall call = get(server, path);
        call.deadline = std::chrono::minutes(10);
        call.silenceLimit = std::chrono::seconds(2);
        const std::optional<Answer> got = exchange(std::move(call), 30'000);
        ASSERT_TRUE(got);
        if (path == "/stalled") {
            EXPECT_FALSE(*got);
            EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return server.endlessOpen() == 0; }));
        } else {
            ASSERT_TRUE(*got);
            EXPECT_EQ((*got)->body, "slow but whole");
        }
    }
}

// A certificate for 127.0.0.1 that signs itself, as a server in the middle
// would present one no authority vouches for.
struct SelfSignedCertificate {
    SelfSignedCertificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        if (X509_EXTENSION* alternative =
                X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
            X509_add_ext(certificate, alternative, -1);
            X509_EXTENSION_free(alternative);
        }
        X509_sign(certificate, key, EVP_sha256());
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, certificate);
        this->certificate = QSslCertificate(readAll(out));
        PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        this->key = QSslKey(readAll(out), QSsl::Ec);
        BIO_free(out);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    static QByteArray readAll(BIO* bio) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray bytes(data, size);
        (void)BIO_reset(bio);
        return bytes;
    }
    QSslCertificate certificate;
    QSslKey key;
};

// The server is reached and speaks TLS, yet no request goes to it: its
// certificate is not one the system trusts.
TEST(ServiceExchange, AServerWhoseCertificateIsNotTrustedGetsNoRequest) {
    const SelfSignedCertificate made;
    ASSERT_FALSE(made.certificate.isNull());
    ASSERT_FALSE(made.key.isNull());
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(made.certificate);
    tls.setPrivateKey(made.key);
    server.setSslConfiguration(tls);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                socket->disconnectFromHost();
            });
        }
    });
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));

    // One that trusts the certificate completes its handshake with the server.
    QSslSocket trusting;
    QSslConfiguration trusts = QSslConfiguration::defaultConfiguration();
    trusts.setCaCertificates({made.certificate});
    trusting.setSslConfiguration(trusts);
    bool encrypted = false;
    QObject::connect(&trusting, &QSslSocket::encrypted, [&] { encrypted = true; });
    trusting.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return encrypted; }));
    trusting.abort();

    service::ServiceCall call;
    call.url = url;
    const std::optional<Answer> got = exchange(std::move(call));
    ASSERT_TRUE(got) << "the exchange did not end";
    EXPECT_FALSE(*got);
    EXPECT_EQ(requests, 0);
}

TEST(ServiceExchange, AnAbortedExchangeClosesItsConnectionAndAnswersNothing) {
    LocalHttpServer server;
    LocalHttpServer::Response stalled{200, "part", {{"Content-Length", "100"}}};
    stalled.stall = true;
    server.respond("/file", stalled);
    service::ServiceCall call = get(server, "/file");
    call.deadline = std::chrono::minutes(10);
    bool called = false;
    service::ServiceExchange running =
        service::exchangeWithService(std::move(call), [&](Answer) { called = true; });
    ASSERT_TRUE(testsupport::waitFor(10'000, [&] { return server.endlessOpen() == 1; }));
    running.abort();
    EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return server.endlessOpen() == 0; }));
    testsupport::pump(100);
    EXPECT_FALSE(called);
    // Once more is nothing.
    running.abort();
}

} // namespace
