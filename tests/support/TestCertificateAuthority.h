#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace testsupport {

// A certificate authority made afresh for one test, and a certificate it
// signed for a server on 127.0.0.1. Nothing trusts it unless a test says so
// (TrustedAuthority).
struct TestCertificateAuthority {
    TestCertificateAuthority();

    // What a TLS server of the test presents.
    QSslConfiguration serverConfiguration() const;

    QSslCertificate authority;
    QSslCertificate serverCertificate;
    QSslKey serverKey;
};

// While it lives, every TLS connection the program opens trusts the given
// authority (and no other): the default configuration new sockets start from
// says so, and is put back as it was afterwards.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const TestCertificateAuthority& authority);
    ~TrustedAuthority();
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;

private:
    QSslConfiguration before_;
};

} // namespace testsupport
