/*
 * Finds the display name of the application a MIME type opens with by default. Each mimeapps.list
 * is searched in turn: first the XDG config folders, then the application folders. In each, the
 * ids that the type's line under [Default Applications] lists are tried, and the first id that
 * DesktopEntries knows as an installed application wins. If no list names one, each application
 * folder's mimeinfo.cache under [MIME Cache] is tried the same way. An empty string means nothing
 * was found.
 */
#include "platform/DefaultApplications.h"

#include "platform/RegularFile.h"

#include <QDir>

namespace platform {

namespace {

// The desktop file ids that `group` of an ini-like file gives the type.
QStringList idsFor(const QString& path, QLatin1String group, const QString& mimeType) {
    // A system's whole MIME cache is well under this; a pipe or a link to a
    // device in a list's place must not hold the share menu.
    constexpr qint64 maxListBytes = qint64{32} << 20;
    // Without bytes this file offers no ids, and the caller moves on to its next file.
    const std::optional<QByteArray> bytes = readRegularFile(path, maxListBytes);
    if (!bytes) {
        return {};
    }
    bool inGroup = false;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            // A header gives the text between its first and last characters, so "[Default
            // Applications]" gives "Default Applications". Any other header ends the matching
            // group.
            inGroup = line.mid(1, line.size() - 2) == group;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Only the first line in the group whose key is exactly the type counts, since it returns.
        // The comparison is case-sensitive, and a line with no key before the '=' is skipped.
        if (!inGroup || equals <= 0 || line.left(equals).trimmed() != mimeType) {
            continue;
        }
        QStringList ids;
        // "a.desktop;b;;" gives "a" and "b": empty pieces are dropped and the ".desktop" suffix is
        // cut. The ids are returned even if none is installed, and then the caller moves on.
        for (const QString& id : line.mid(equals + 1).split(u';', Qt::SkipEmptyParts)) {
            QString trimmed = id.trimmed();
            if (trimmed.endsWith(QLatin1String(".desktop"))) {
                trimmed.chop(8);
            }
            ids.append(trimmed);
        }
        return ids;
    }
    return {};
}

// Goes in the list's order, not the entries' order, so the list's preference decides. An id that
// matches no entry is passed over, and so is one whose entry was dropped as hidden or not an
// application.
QString firstInstalled(const QStringList& ids, const DesktopEntries& entries) {
    for (const QString& id : ids) {
        for (const DesktopEntries::Entry& entry : entries.entries()) {
            if (entry.id == id) {
                return entry.name;
            }
        }
    }
    return {};
}

// Gives XDG_CONFIG_HOME first (or ~/.config when it is unset), then each folder of XDG_CONFIG_DIRS
// (or /etc/xdg when that is unset).
QStringList configFolders() {
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.config");
    }
    QStringList folders{home};
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/etc/xdg");
    }
    folders.append(dirs.split(u':', Qt::SkipEmptyParts));
    return folders;
}

} // namespace

QString defaultApplicationName(const QString& mimeType, const QStringList& listFiles,
                               const QStringList& applicationFolders,
                               const DesktopEntries& entries) {
    // A list naming an installed application wins over every mimeinfo.cache, even one from an
    // earlier folder.
    for (const QString& list : listFiles) {
        const QString name =
            firstInstalled(idsFor(list, QLatin1String("Default Applications"), mimeType), entries);
        if (!name.isEmpty()) {
            return name;
        }
    }
    for (const QString& folder : applicationFolders) {
        const QString name = firstInstalled(idsFor(folder + QStringLiteral("/mimeinfo.cache"),
                                                   QLatin1String("MIME Cache"), mimeType),
                                            entries);
        if (!name.isEmpty()) {
            return name;
        }
    }
    return {};
}

QString defaultApplicationName(const QString& mimeType) {
    const QStringList applications = DesktopEntries::applicationFolders();
    QStringList lists;
    // The user's config folder comes first, then the system config folders, then the mimeapps.list
    // of each application folder, so the user's choice is found first.
    for (const QString& folder : configFolders()) {
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    for (const QString& folder : applications) {
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return defaultApplicationName(mimeType, lists, applications, DesktopEntries::current());
}

} // namespace platform
