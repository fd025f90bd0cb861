#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace service {

// The built-in address of the product web service.
QUrl defaultServiceBase();

// The base every request starts from: the settings key serviceBaseURL when it
// holds anything, else the built-in one. Read afresh at each call from the
// program's settings file, or from the given one.
QUrl configuredServiceBase();
QUrl configuredServiceBase(const QString& settingsPath);

// Where the program's requests may go, for a given configured base: HTTPS to
// any named host, and plain HTTP only when the base itself is a local
// http://127.0.0.1 address (where tests run their own server), and then only
// to that same scheme, host and port. A redirect never leaves HTTPS for HTTP.
// User names and passwords, and every other scheme, are refused. Every
// request of the service, and each redirect it meets, is held to this one
// rule.
class ServiceAddressRule {
public:
    // The rule below the built-in address: HTTPS only.
    ServiceAddressRule() = default;
    explicit ServiceAddressRule(const QUrl& base);
    // The rule below the address the given settings file configures.
    static ServiceAddressRule configured(const QString& settingsPath);

    bool allows(const QUrl& url) const;
    // Whether a redirect from one address may be followed to another.
    bool allowsRedirect(const QUrl& from, const QUrl& to) const;

private:
    // The scheme, host and port of a local plain-HTTP base.
    std::optional<QUrl> localOrigin_;
};

// The endpoint at the given absolute path below a base; none when the base's
// own rule refuses it, so a bad configuration sends nothing rather than
// falling back to another host.
std::optional<QUrl> serviceEndpoint(const QUrl& base, const QString& path);
// The same below the configured base.
std::optional<QUrl> serviceEndpoint(const QString& path);

// The running kernel's version as numbers: the leading dotted numbers of its
// release, missing ones 0.
struct OsVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    auto operator<=>(const OsVersion&) const = default;
};

// "6.1.0-18-amd64" gives 6.1.0; "6" gives 6.0.0; text without leading digits
// gives 0.0.0.
OsVersion parseKernelRelease(const QString& release);
// The release uname(2) reports for the running kernel.
OsVersion currentOsVersion();
// "major.minor", then ".patch" when the patch is above 0: the only thing about
// the system that the program sends.
QString osVersionString(const OsVersion& version);
QString operatingSystemVersionString();

} // namespace service
