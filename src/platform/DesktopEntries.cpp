/*
 * Builds a table of the installed applications from the .desktop files in the XDG application
 * folders. It looks an entry up by a window's class or instance name. readEntryGroup parses a
 * file's [Desktop Entry] group, and localisedName picks its Name for a locale. The constructor
 * walks the folders so that an id's first file wins, then indexes entries by StartupWMClass and by
 * id. current() keeps one table for the process and rebuilds it when the folder list, the locale
 * or a folder's modification time changes.
 */
#include "platform/DesktopEntries.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// The [Desktop Entry] group's keys as written (localised keys keep their
// "[xx]"), values with the string escapes resolved.
QHash<QString, QString> readEntryGroup(const QString& path) {
    QHash<QString, QString> keys;
    // Far more than any real entry with all its translations; a pipe or a
    // link to a device among the entries must not hold the program.
    constexpr qint64 maxEntryBytes = qint64{4} << 20;
    // An unreadable file gives no keys, so it has no Type and the constructor skips it.
    const std::optional<QByteArray> bytes = readRegularFile(path, maxEntryBytes);
    if (!bytes) {
        return keys;
    }
    bool inGroup = false;
    for (const QByteArray& text : bytes->split('\n')) {
        const QString line = QString::fromUtf8(text).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            if (inGroup) {
                // Only the first [Desktop Entry] group is read; a later group of the same name is
                // never reached.
                break; // the group ends where the next begins
            }
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines that have no '=' or that start with one.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (keys.contains(key)) {
            continue; // a repeated key: the first one holds
        }
        const QString raw = line.mid(equals + 1).trimmed();
        QString value;
        value.reserve(raw.size());
        // Resolves escapes: "a\sb" becomes "a b", an unknown escape such as "\;" keeps the ';' but
        // not the backslash, and a lone backslash at the end stays as it is.
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            switch (next.unicode()) {
            case 's':
                value += u' ';
                break;
            case 'n':
                value += u'\n';
                break;
            case 't':
                value += u'\t';
                break;
            case 'r':
                value += u'\r';
                break;
            default:
                value += next;
                break;
            }
        }
        keys.insert(key, value);
    }
    return keys;
}

// Name in the locale's language ("de_DE": Name[de_DE], then Name[de]), else Name.
QString localisedName(const QHash<QString, QString>& keys, const QString& locale) {
    // An empty locale or "C" uses plain Name. For "de_DE", Name[de_DE] is tried, then Name[de]; an
    // empty translated value falls through to the next one.
    if (!locale.isEmpty() && locale != QLatin1String("C")) {
        const QString language = locale.section(u'_', 0, 0);
        for (const QString& variant : {locale, language}) {
            const auto it = keys.constFind(QStringLiteral("Name[%1]").arg(variant));
            if (it != keys.constEnd() && !it->isEmpty()) {
                return *it;
            }
        }
    }
    return keys.value(QStringLiteral("Name"));
}

// The folders and their modification times, which current() watches.
struct Snapshot {
    QStringList folders;
    QString locale;
    QList<QDateTime> modified;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Runs on every call to current(), and looks at the time stamp of each folder each time.
Snapshot snapshotNow() {
    Snapshot snapshot;
    snapshot.folders = DesktopEntries::applicationFolders();
    snapshot.locale = QLocale::system().name();
    for (const QString& folder : snapshot.folders) {
        // A missing folder gives an invalid time. Once the folder is created, its time differs,
        // and the table is rebuilt.
        snapshot.modified.append(QFileInfo(folder).lastModified());
    }
    return snapshot;
}

} // namespace

// Puts XDG_DATA_HOME first; a relative or empty value is replaced by ~/.local/share. Of
// XDG_DATA_DIRS, relative parts are dropped and absolute ones are cleaned and deduplicated. For
// example, "/usr/share/:/usr/share:rel" gives "/usr/share/applications" once.
QStringList DesktopEntries::applicationFolders() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || QDir::isRelativePath(home)) {
        home = QDir::homePath() + QStringLiteral("/.local/share");
    }
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    QStringList folders{home + QStringLiteral("/applications")};
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            const QString folder = QDir::cleanPath(dir) + QStringLiteral("/applications");
            if (!folders.contains(folder)) {
                folders.append(folder);
            }
        }
    }
    return folders;
}

// An id's file in an earlier folder hides every file with the same id in later folders, whatever
// that first file holds.
DesktopEntries::DesktopEntries(const QStringList& folders, const QString& locale) {
    QSet<QString> seenIds;
    for (const QString& folder : folders) {
        const QString root = QDir(folder).absolutePath();
        QStringList files;
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            files.append(it.next());
        }
        // Within one folder, in the order of the ids, so that a tie between
        // two matching files always goes the same way.
        std::sort(files.begin(), files.end());
        for (const QString& path : files) {
            // The id is the path below the root with '/' turned into '-': "<root>/kde/foo.desktop"
            // gives "kde-foo".
            QString id = path.mid(root.size() + 1);
            id.chop(static_cast<qsizetype>(qstrlen(".desktop")));
            id.replace(u'/', u'-');
            // The id counts as seen before the file is read. So a hidden file, a non-application
            // file or an unreadable file still hides later files with its id.
            if (seenIds.contains(id)) {
                continue;
            }
            seenIds.insert(id);
            const QHash<QString, QString> keys = readEntryGroup(path);
            if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true")) {
                continue; // deleted, here and in every later folder
            }
            const QString type = keys.value(QStringLiteral("Type"));
            const QString name = localisedName(keys, locale);
            // Skips files whose Type is not "Application" and files with no usable name.
            if (type != QLatin1String("Application") || name.isEmpty()) {
                continue;
            }
            entries_.push_back({id, name, keys.value(QStringLiteral("StartupWMClass")),
                                keys.value(QStringLiteral("Icon"))});
        }
    }
    // Earlier entries win over later ones with the same key: filled from the
    // back, so that the first one is written last.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
        // The tables hold indices into entries_, which is not changed after this loop.
        const Entry& entry = entries_[static_cast<std::size_t>(i)];
        if (!entry.startupWMClass.isEmpty()) {
            // Keys are stored in lower case and find() lowers its key too, so lookups ignore case.
            byWMClass.insert(entry.startupWMClass.toLower(), i);
        }
        byId.insert(entry.id.toLower(), i);
    }
}

const DesktopEntries::Entry* DesktopEntries::forWindowClass(const QString& className,
                                                            const QString& instanceName) const {
    // An empty name never matches, so a window without an instance name can still match on its
    // class.
    const auto find = [this](const QHash<QString, int>& table, const QString& key) -> const Entry* {
        if (key.isEmpty()) {
            return nullptr;
        }
        const auto it = table.constFind(key.toLower());
        return it == table.constEnd() ? nullptr : &entries_[static_cast<std::size_t>(*it)];
    };
    // Tries StartupWMClass first, by class and then by instance, and only then the ids. For
    // example, class "Firefox" with no StartupWMClass match finds the id "firefox".
    for (const auto* table : {&byWMClass, &byId}) {
        for (const QString& key : {className, instanceName}) {
            if (const Entry* entry = find(*table, key)) {
                return entry;
            }
        }
    }
    return nullptr;
}

QString DesktopEntries::applicationName(const QString& className,
                                        const QString& instanceName) const {
    const Entry* entry = forWindowClass(className, instanceName);
    // With no entry, returns the class name itself, which may be empty.
    return entry != nullptr ? entry->name : className;
}

// The returned reference holds only until a later call finds a change and replaces the table.
const DesktopEntries& DesktopEntries::current() {
    static std::optional<Snapshot> read;
    static std::unique_ptr<DesktopEntries> table;
    Snapshot now = snapshotNow();
    // Rebuilds on the first call and whenever the folders, the locale or a folder time differs
    // from the last build.
    if (!table || !read || !(*read == now)) {
        table = std::make_unique<DesktopEntries>(now.folders, now.locale);
        read = std::move(now);
    }
    return *table;
}

} // namespace platform
