#include "support/TestCertificateAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testsupport {

namespace {

// The pointer into the BIO is only valid until the reset, so the bytes are copied first. The reset
// empties the BIO so it can take the next PEM.
QByteArray takeAll(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, size);
    (void)BIO_reset(bio);
    return bytes;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are given so that the "hash" and "keyid" values can be worked out from
    // their keys. An extension that cannot be built is left out without error.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

// A certificate for `key` named `commonName`, valid from an hour ago for a
// day; its issuer and extensions are set by the caller.
X509* newCertificate(EVP_PKEY* key, long serial, const char* commonName) {
    X509* certificate = X509_new();
    // The version is counted from zero, so 2 is X.509 v3, the version that carries extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Starting an hour back keeps the certificate valid for a peer whose clock is slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return certificate;
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority() {
    EVP_PKEY* authorityKey = EVP_EC_gen("P-256");
    X509* root = newCertificate(authorityKey, 1, "Vexlin test authority");
    // The root names itself as issuer and is signed with its own key.
    X509_set_issuer_name(root, X509_get_subject_name(root));
    addExtension(root, root, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(root, root, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(root, root, NID_subject_key_identifier, "hash");
    X509_sign(root, authorityKey, EVP_sha256());

    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* server = newCertificate(key, 2, "127.0.0.1");
    X509_set_issuer_name(server, X509_get_subject_name(root));
    addExtension(server, root, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server, root, NID_ext_key_usage, "serverAuth");
    // A client reaching an IP address checks that address against the subject alternative name,
    // not the common name.
    addExtension(server, root, NID_subject_alt_name, "IP:127.0.0.1");
    addExtension(server, root, NID_authority_key_identifier, "keyid");
    X509_sign(server, authorityKey, EVP_sha256());

    // One memory BIO serves all three PEMs, each emptied by takeAll before the next write.
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, root);
    authority = QSslCertificate(takeAll(out));
    PEM_write_bio_X509(out, server);
    serverCertificate = QSslCertificate(takeAll(out));
    // Written without a cipher, so QSslKey reads it with no passphrase.
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    serverKey = QSslKey(takeAll(out), QSsl::Ec);
    BIO_free(out);
    X509_free(server);
    X509_free(root);
    EVP_PKEY_free(key);
    EVP_PKEY_free(authorityKey);
}

QSslConfiguration TestCertificateAuthority::serverConfiguration() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(serverCertificate);
    tls.setPrivateKey(serverKey);
    return tls;
}

TrustedAuthority::TrustedAuthority(const TestCertificateAuthority& authority)
    : before_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration trusting = before_;
    // The CA list is replaced, not added to, so no other authority is trusted.
    trusting.setCaCertificates({authority.authority});
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedAuthority::~TrustedAuthority() {
    QSslConfiguration::setDefaultConfiguration(before_);
}

} // namespace testsupport
