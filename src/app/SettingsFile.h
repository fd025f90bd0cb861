#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <system_error>
#include <utility>

class QSettings;

namespace app {

// The one settings file of the program: INI at
// $XDG_CONFIG_HOME/Vexlin/VexlinCapture.conf. Besides the settings store, a
// few features keep keys of their own in it ("customAnnotationColors",
// "reviewSent", the update keys).
QString settingsFilePath();

// A QSettings in INI format over the given file (by default the program's);
// nothing when something other than a settings file stands at the path (see
// settingsFile::read), which is then never opened. For a store that lives
// with the program; what it reads when made, or on sync(), may be what
// another QSettings of the process read before (see readSettingsFile).
std::unique_ptr<QSettings> openSettingsFile(const QString& path = settingsFilePath());

// The values of the given file as QSettings reads them, taken from the bytes
// the file holds now; nothing when something other than a settings file
// stands at the path, and no values when it cannot be read. QSettings over
// the path itself would take what it read there before while the file keeps
// its size and modification time, and so miss a change written within one
// tick of the file system's clock ("captureTimer=3" after "captureTimer=0").
std::unique_ptr<const QSettings> readSettingsFile(const QString& path = settingsFilePath());

// Edits of the settings file one key at a time. QSettings rewrites the whole
// file on every change, in its own form, and reads it as UTF-8, which loses
// bytes that are not (a save folder's path may be any bytes). These change the
// one entry of a key in the General section and leave every other byte of the
// file as it was; values are written in the form QSettings writes and reads.
namespace settingsFile {

// A real settings file holds a few kilobytes; nothing near this size is one.
inline constexpr qint64 maxFileSize = 16 * 1024 * 1024;

// What stands at the settings file's path. Only a regular file (a link to
// one counts) of at most maxFileSize bytes is read or replaced: a named pipe
// would hold the program at its start for ever, and a link to a device such
// as /dev/zero would be read without end.
struct Contents {
    // The file's bytes; empty when there is no file yet or it is not read.
    QByteArray bytes;
    // Something stands at the path (a link to nothing does not count).
    bool exists = false;
    // What stands there instead of a settings file, in words for a message
    // ("a named pipe (FIFO)", "a character device", "larger than 16 MiB");
    // empty for a settings file or nothing.
    QString notAFile;
    // Why the file could not be read (permissions, an I/O error), or that it
    // holds no settings but bytes no text holds (notSettingsTextError).
    std::error_code error;
    // The file's size as found, also when it could not be read.
    qint64 size = 0;
};
Contents read(const QString& path);

// The same look without reading: what stands at the path instead of a
// settings file, empty when a settings file or nothing stands there.
QString notASettingsFile(const QString& path);

// The error of a file that holds bytes no text file holds (a NUL, most
// other control characters), where every byte QSettings writes below a space
// is escaped: whatever it is, it is no settings file.
std::error_code notSettingsTextError();

// The error of a write refused because something other than a settings file
// stands at the path: it is left as it is.
std::error_code notASettingsFileError();

// The value of key as QSettings reads it from the file at path; invalid when
// the key is absent or the file is not a settings file.
QVariant readValue(const QString& path, const QString& key);

// The value as QSettings writes it in an INI file. Takes booleans, integers,
// strings, string lists, bytes and maps.
QByteArray encodedValue(const QVariant& value);

// The file's text with key of the General section set to value, or removed
// when value is invalid. Only the key's own entries change: a stored entry
// gets the new value in place (the last one, which is the one a reader
// takes), a new one is added among the section's keys in sorted order, and a
// removal takes out every entry of the key.
QByteArray withValue(const QByteArray& ini, const QString& key, const QVariant& value);

// The raw bytes of key's value in the General section as the file holds them,
// before any unescaping; nothing when the key is absent.
std::optional<QByteArray> rawValue(const QByteArray& ini, const QString& key);

// Sets (or with an invalid value removes) key in the file at path, creating
// the file and its folder if needed. The file is replaced atomically: on
// failure it is as it was, and the error says why. Something other than a
// settings file at the path is neither read nor replaced
// (notASettingsFileError).
std::error_code writeValue(const QString& path, const QString& key, const QVariant& value);

// Replaces whatever regular file stands at path (one that could not be read)
// with a new settings file that holds these values alone, readable and
// writable by the user whatever the old file's permissions. Atomic, as
// writeValue; something other than a regular file is left as it is
// (notASettingsFileError).
std::error_code writeNewFile(const QString& path,
                             const QList<std::pair<QString, QVariant>>& values);

// The keys (as QSettings names them: "section/key" outside General) whose
// "@Variant(…)" value is not a stream the program could have written and that
// Qt's reader may not survive (see isSafeStoredVariant).
QStringList damagedValueKeys(const QByteArray& ini);
// The file's text without the entries of these keys; every other byte stays.
QByteArray withoutKeys(const QByteArray& ini, const QStringList& keys);

// A settings file with damaged values made safe to read: those keys' entries
// removed (the whole file, when they cannot be told apart from the rest), the
// file as it was kept beside it as "<name>.damaged". Both written atomically;
// error says what failed (then the file is as it was). Nothing when the file
// holds no damaged value, cannot be read or is not a settings file.
struct Repair {
    QStringList keys;
    QString keptAs;
    std::error_code error;
};
std::optional<Repair> repairDamagedValues(const QString& path);

} // namespace settingsFile

} // namespace app
