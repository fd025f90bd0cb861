/*
 * Works out where the program's service requests may go and what system version it reports. The
 * base address comes from the settings file, or from the built-in one when that value is empty. A
 * ServiceAddressRule built from that base allows HTTPS, and plain HTTP only to the base's own
 * local origin; serviceEndpoint checks both the base and the URL it builds against that rule. The
 * kernel release from uname is parsed into three numbers and formatted as the version string.
 */
#include "service/ServiceAddress.h"

#include "app/Preferences.h"
#include "app/SettingsFile.h"

#include <sys/utsname.h>

namespace service {

QUrl defaultServiceBase() {
    return QUrl(QStringLiteral("https://vexlin.app"));
}

// The settings file is read again on every call, so a changed value applies to the next request.
QUrl configuredServiceBase(const QString& settingsPath) {
    const QString configured =
        app::settingsFile::readValue(settingsPath, QStringLiteral("serviceBaseURL"))
            .toString()
            .trimmed();
    if (configured.isEmpty()) {
        return defaultServiceBase();
    }
    // A value that does not parse stays invalid, so the rule refuses it
    // instead of quietly using the built-in address.
    return QUrl(configured, QUrl::StrictMode);
}

QUrl configuredServiceBase() {
    return configuredServiceBase(app::Preferences::shared().filePath());
}

namespace {

bool isScheme(const QUrl& url, QLatin1String scheme) {
    return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

// A relative URL or one without a host has an empty host and is refused here.
bool isNamedWithoutCredentials(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty();
}

// The scheme, host and port of a plain-HTTP address, the port spelled out:
// what two such addresses must share to be the same server.
QUrl originOf(const QUrl& url) {
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host());
    origin.setPort(url.port(80));
    return origin;
}

} // namespace

ServiceAddressRule::ServiceAddressRule(const QUrl& base) {
    if (isNamedWithoutCredentials(base) && isScheme(base, QLatin1String("http")) &&
        base.host() == QLatin1String("127.0.0.1")) {
        localOrigin_ = originOf(base);
    }
}

ServiceAddressRule ServiceAddressRule::configured(const QString& settingsPath) {
    return ServiceAddressRule(configuredServiceBase(settingsPath));
}

bool ServiceAddressRule::allows(const QUrl& url) const {
    // This check runs before the scheme test, so an HTTPS address carrying a user name is refused
    // too.
    if (!isNamedWithoutCredentials(url)) {
        return false;
    }
    if (isScheme(url, QLatin1String("https"))) {
        return true;
    }
    return isScheme(url, QLatin1String("http")) && localOrigin_ && originOf(url) == *localOrigin_;
}

bool ServiceAddressRule::allowsRedirect(const QUrl& from, const QUrl& to) const {
    if (isScheme(from, QLatin1String("https")) && !isScheme(to, QLatin1String("https"))) {
        return false;
    }
    return allows(to);
}

std::optional<QUrl> serviceEndpoint(const QUrl& base, const QString& path) {
    const ServiceAddressRule rule(base);
    if (!rule.allows(base)) {
        return std::nullopt;
    }
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/'))) {
        prefix.chop(1);
    }
    QUrl url = base;
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPath(prefix + path);
    if (!rule.allows(url)) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> serviceEndpoint(const QString& path) {
    return serviceEndpoint(configuredServiceBase(), path);
}

OsVersion parseKernelRelease(const QString& release) {
    qint64 numbers[3] = {0, 0, 0};
    int index = 0;
    qint64 current = 0;
    bool inNumber = false;
    for (const QChar c : release) {
        // Only ASCII digits count, so digits from other scripts end the number.
        if (c.isDigit() && c.unicode() < 128) {
            // Saturate instead of overflowing on absurd input.
            current = current > (INT64_MAX - 9) / 10 ? INT64_MAX : current * 10 + c.digitValue();
            inNumber = true;
            continue;
        }
        // A dot with no digits before it ends parsing: "6..1" gives 6.0.0.
        if (c == QLatin1Char('.') && inNumber) {
            numbers[index++] = current;
            current = 0;
            inNumber = false;
            if (index == 3) {
                break;
            }
            continue;
        }
        break;
    }
    // For "6.1.0-18", the '-' stops the loop with index 2, and the pending 0 becomes the patch.
    if (inNumber && index < 3) {
        numbers[index] = current;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

OsVersion currentOsVersion() {
    utsname info{};
    // If uname fails, the version is 0.0.0, which osVersionString formats as "0.0".
    if (uname(&info) != 0) {
        return {};
    }
    return parseKernelRelease(QString::fromLocal8Bit(info.release));
}

QString osVersionString(const OsVersion& version) {
    // A zero patch is left out: 6.1.0 gives "6.1".
    if (version.patch <= 0) {
        return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
    }
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

QString operatingSystemVersionString() {
    return osVersionString(currentOsVersion());
}

} // namespace service
