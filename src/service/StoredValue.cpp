/*
 * Reads single values from the program's settings file without going through a settings object:
 * storedText finds a key's raw text and strips one pair of surrounding quotes, and storedBool
 * reads that text as a yes/no flag.
 */
#include "service/StoredValue.h"

#include "app/SettingsFile.h"

namespace service {

std::optional<QString> storedText(const QString& settingsPath, const QString& key) {
    const app::settingsFile::Contents file = app::settingsFile::read(settingsPath);
    // A missing file and a missing key both give nullopt, so callers cannot tell the two apart.
    if (!file.exists) {
        return std::nullopt;
    }
    std::optional<QByteArray> raw = app::settingsFile::rawValue(file.bytes, key);
    if (!raw) {
        return std::nullopt;
    }
    QByteArray value = raw->trimmed();
    // Only a matched pair is stripped: "\"abc\"" gives abc, while a lone quote character (size 1)
    // stays as it is.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
        value = value.mid(1, value.size() - 2);
    }
    return QString::fromUtf8(value);
}

std::optional<bool> storedBool(const QString& settingsPath, const QString& key) {
    const std::optional<QString> text = storedText(settingsPath, key);
    // Only the exact lowercase words count, so "True" or "1" give nullopt just like a missing key.
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

} // namespace service
