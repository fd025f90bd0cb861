/*
 * Turns the service's JSON release description into an UpdateManifest, refusing the whole manifest
 * when any key it knows is malformed. It also decides whether a release suits the running build
 * and system, parses build numbers from text, and loads and saves the record of what was already
 * announced. The small decoders in the anonymous namespace each return nullopt on a bad value;
 * decodeOptional uses them for keys that may be absent. The announcement record is kept under
 * three keys of the shared settings file, which are written one at a time.
 */
#include "service/UpdateManifest.h"

#include "app/SettingsFile.h"
#include "service/StoredValue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace service {

namespace {

// JSON numbers arrive as doubles; a build must be a whole number a signed
// 64-bit integer holds exactly.
std::optional<qint64> integerValue(const QJsonValue& value) {
    // Only JSON numbers are accepted; a string such as "42" is refused rather than converted.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // NaN, infinity, fractions and values past these bounds are refused: 12.0 yields 12, 12.5
    // yields nothing.
    if (!std::isfinite(number) || std::floor(number) != number || number < -9.007199254740992e15 ||
        number > 9.007199254740992e15) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

std::optional<QUrl> urlValue(const QJsonValue& value, const ServiceAddressRule& rule) {
    // An empty string is refused before parsing; StrictMode and the rule then decide the rest, and
    // a refused address makes the whole manifest fail.
    if (!value.isString() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!rule.allows(url)) {
        return std::nullopt;
    }
    return url;
}

// An optional key: absent or null is fine, anything else must decode.
template <typename Decode>
bool decodeOptional(const QJsonObject& object, const char* key, Decode decode, auto& into) {
    // Absent or null leaves `into` untouched, so the field keeps its default (nullopt, or false
    // for critical).
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    auto decoded = decode(value);
    if (!decoded) {
        return false;
    }
    into = *decoded;
    return true;
}

OsVersion parseMinimum(const QString& text) {
    qint64 numbers[3] = {0, 0, 0};
    int index = 0;
    for (const QString& piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (index == 3) {
            break;
        }
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        numbers[index++] = ok ? number : 0;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

// Keys in the shared settings file; UpdateAnnouncement::load and save use them.
const QString announcedKey = QStringLiteral("announcedUpdateBuild");
const QString criticalBuildKey = QStringLiteral("criticalUpdateAlertBuild");
const QString criticalDateKey = QStringLiteral("criticalUpdateAlertDate");

} // namespace

bool UpdateManifest::isApplicable(qint64 running, const OsVersion& os) const {
    // A release with the same build as the running copy is not offered, only a strictly newer one.
    if (build <= running) {
        return false;
    }
    if (!minimumOS) {
        return true;
    }
    // A minimumOS string that does not parse becomes 0.0.0, which any system satisfies.
    return os >= parseMinimum(*minimumOS);
}

std::optional<UpdateManifest> decodeManifest(const QByteArray& body,
                                             const ServiceAddressRule& rule) {
    // The size is checked before parsing, so an oversized body is never handed to the JSON parser.
    if (body.size() > maximumManifestSize) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    UpdateManifest manifest;

    // The required keys are version (a string), build (a whole number) and download (an allowed
    // URL); any of them missing or of the wrong type fails the manifest.
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString()) {
        return std::nullopt;
    }
    manifest.version = version.toString();
    const auto build = integerValue(object.value(QLatin1String("build")));
    if (!build) {
        return std::nullopt;
    }
    manifest.build = *build;
    // Binds the rule, so decodeOptional can use the same one-argument decoder form for URLs as for
    // text and booleans.
    const auto url = [&rule](const QJsonValue& value) { return urlValue(value, rule); };
    const auto download = url(object.value(QLatin1String("download")));
    if (!download) {
        return std::nullopt;
    }
    manifest.download = *download;

    const auto text = [](const QJsonValue& value) -> std::optional<QString> {
        if (!value.isString()) {
            return std::nullopt;
        }
        return value.toString();
    };
    const auto boolean = [](const QJsonValue& value) -> std::optional<bool> {
        if (!value.isBool()) {
            return std::nullopt;
        }
        return value.toBool();
    };
    // The first bad optional key fails the manifest: "critical": "yes" or "notes": 5 gives
    // nullopt, while "notes": null is fine.
    if (!decodeOptional(object, "file", url, manifest.file) ||
        !decodeOptional(object, "notes", url, manifest.notes) ||
        !decodeOptional(object, "minimum_os", text, manifest.minimumOS) ||
        !decodeOptional(object, "critical", boolean, manifest.critical)) {
        return std::nullopt;
    }
    return manifest;
}

qint64 parseBuildNumber(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    // One leading sign is allowed; after it only ASCII digits may follow, so "+42" gives 42, "-7"
    // gives -7, and "+", "4a" or " 4" give 0.
    qsizetype start = (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) ? 1 : 0;
    if (start == text.size()) {
        return 0;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
            return 0;
        }
    }
    bool ok = false;
    // Digits alone can still overflow qint64; toLongLong then reports failure and the result is 0.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

qint64 currentBuild() {
#ifdef VEXLIN_BUILD_NUMBER
    // Without the build macro the running build is 0, so any manifest with a positive build counts
    // as newer.
    return parseBuildNumber(QStringLiteral(VEXLIN_BUILD_NUMBER));
#else
    return 0;
#endif
}

UpdateAnnouncement UpdateAnnouncement::load(const QString& settingsPath) {
    const auto integer = [&](const QString& key) {
        // A missing or non-numeric value reads as 0 through toLongLong.
        return storedText(settingsPath, key).value_or(QString()).toLongLong();
    };
    UpdateAnnouncement record;
    record.announcedBuild = integer(announcedKey);
    const QDateTime date = QDateTime::fromString(
        storedText(settingsPath, criticalDateKey).value_or(QString()), Qt::ISODate);
    // A critical alert exists only when its date parses; a stored build without a date reads as no
    // alert.
    if (date.isValid()) {
        record.criticalAlert = CriticalAlert{integer(criticalBuildKey), date};
    }
    return record;
}

void UpdateAnnouncement::save(const QString& settingsPath) const {
    // Key by key in place: the file is the whole program's, and rewriting it
    // through QSettings would change what other parts keep there (a save
    // folder whose path is not UTF-8 loses those bytes). The date goes last
    // and is removed first, so a record cut short reads as no critical alert.
    using app::settingsFile::writeValue;
    // The announced build is written in both branches; only the critical-alert keys are either set
    // or removed.
    writeValue(settingsPath, announcedKey, announcedBuild);
    if (criticalAlert) {
        writeValue(settingsPath, criticalBuildKey, criticalAlert->build);
        // Stored in UTC as ISO text, the form load reads back with Qt::ISODate.
        writeValue(settingsPath, criticalDateKey,
                   criticalAlert->date.toUTC().toString(Qt::ISODate));
    } else {
        writeValue(settingsPath, criticalDateKey, QVariant());
        writeValue(settingsPath, criticalBuildKey, QVariant());
    }
}

} // namespace service
