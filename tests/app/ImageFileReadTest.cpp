// Reading an image file for the editor: what is refused before it is read
// whole, and what a file changed under the reader gives.
#include "app/ImageFileRead.h"
#include "app/ImageFiles.h"

#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace app;
using testsupport::TempDir;
using testsupport::writeAll;

namespace {

// One mebibyte, 1,048,576 bytes: the byte limit for every readImageFile call in the table, with
// the sparse file made one byte past it; the reader test opens with eight times this.
constexpr qint64 kMaxBytes = qint64{1} << 20;
// Pixel limit: a declared 1000 × 1000 is exactly 1,000,000 and is read, while 1001 × 1000 is
// 1,001,000 and is refused.
constexpr qint64 kMaxPixels = 1'000'000;

// Encodes a width × height RGB32 image as PNG, with pixels that vary with position; a failed save
// shows as a test failure, not as an empty return the caller checks.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 7, y * 13, (x ^ y) & 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

// Bitwise CRC-32 with the reflected polynomial 0xedb88320, starting from all ones and inverted at
// the end, as PNG chunks use; a recomputed checksum keeps the edited header valid, so only the
// declared size can cause a refusal.
quint32 crc32(QByteArrayView bytes) {
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A small PNG whose header says it is width × height, checksum and all.
QByteArray pngDeclaring(quint32 width, quint32 height) {
    QByteArray bytes = png(4, 4);
    // Signature (8), IHDR's length (4), then "IHDR" and its 13 bytes.
    EXPECT_EQ(bytes.mid(12, 4), "IHDR");
    // Width sits at offset 16 and height at 20, big-endian as PNG stores them; the pixel data
    // still holds only a 4 × 4 image.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    // The CRC covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and is stored
    // right after them at 12 + 17 = 29.
    qToBigEndian(crc32(QByteArrayView(bytes).sliced(12, 17)), bytes.data() + 29);
    return bytes;
}

// Reduces a result to the value the table compares: 0 for a successful read, else the errno kept
// in the failure.
int systemError(const Result<QByteArray>& result) {
    return result.ok() ? 0 : result.error().systemError().value();
}

} // namespace

TEST(ReadImageFile, RefusesWhatTheEditorCannotTakeBeforeReadingIt) {
    TempDir dir;
    const QByteArray good = png(40, 30);
    writeAll(dir.file("good.png"), good);
    // Past the header bytes looked at first: read on to its end.
    QByteArray long_ = good + QByteArray(kImageHeaderBytes * 2, 'x');
    writeAll(dir.file("long.png"), long_);
    writeAll(dir.file("cut.png"), good.left(good.size() / 2));
    writeAll(dir.file("notes.png"), "just some words\n");
    writeAll(dir.file("empty.png"), {});
    // Declares 100,000 × 100,000 = 10^10 pixels in the file of a 4 × 4 image, so only the header
    // can account for the EFBIG.
    writeAll(dir.file("huge-declared.png"), pngDeclaring(100'000, 100'000));
    writeAll(dir.file("over-declared.png"), pngDeclaring(1001, 1000));
    writeAll(dir.file("at-limit.png"), pngDeclaring(1000, 1000));
    {
        // A sparse file one byte over the limit: no disk used, nothing read.
        QFile sparse(dir.file("big.png"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(kMaxBytes + 1));
    }
    // A FIFO with no writer; opening it for reading would block until a writer came, so the
    // expected EINVAL shows it is refused instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fifo.png")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    // A link to /dev/zero, a device that never ends, is refused with EINVAL, while the link to
    // good.png below is followed and read.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.file("zero.png")));
    ASSERT_TRUE(QFile::link(dir.file("good.png"), dir.file("link.png")));

    const struct {
        const char* name;
        const char* file;
        int error; // 0: read
        QByteArray bytes;
    } cases[] = {
        {"a good PNG", "good.png", 0, good},
        {"a link to one", "link.png", 0, good},
        {"longer than the header read first", "long.png", 0, long_},
        // Read whole; decoding is what finds it cut short.
        {"a truncated PNG", "cut.png", 0, good.left(good.size() / 2)},
        {"just at the pixel limit", "at-limit.png", 0, pngDeclaring(1000, 1000)},
        {"a FIFO nobody writes to", "fifo.png", EINVAL, {}},
        {"a folder", "folder.png", EISDIR, {}},
        {"a device that never ends", "zero.png", EINVAL, {}},
        {"over the byte limit", "big.png", EFBIG, {}},
        {"100000 × 100000 declared", "huge-declared.png", EFBIG, {}},
        {"one row over the pixel limit", "over-declared.png", EFBIG, {}},
        {"text", "notes.png", EINVAL, {}},
        {"empty", "empty.png", EINVAL, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> read =
            readImageFile(dir.file(QString::fromLatin1(c.file)), kMaxBytes, kMaxPixels);
        EXPECT_EQ(systemError(read), c.error);
        // Bytes are compared only for expected successes that did succeed; a wrong outcome is
        // already reported by the errno check above.
        if (c.error == 0 && read.ok()) {
            EXPECT_EQ(read.value(), c.bytes);
        }
        // Every refusal in the table carries readFailed whatever its errno; only the missing file
        // below has a code of its own.
        if (!read.ok()) {
            EXPECT_EQ(read.error().code(), FileError::Code::readFailed);
        }
    }
    // Called without limits, so the default ones apply; a missing file is told apart by noSuchFile
    // rather than by an errno.
    const Result<QByteArray> missing = readImageFile(dir.file("missing.png"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), FileError::Code::noSuchFile);
}

// readData applies the same checks on the kind of file without any image checks: a limit of 9 for
// a 10-byte file gives EFBIG, a limit of 10 reads it whole.
TEST(ReadImageFile, PlainReadsRefuseTheSameFilesOfOtherKinds) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fifo.png")).constData(), 0600), 0);
    writeAll(dir.file("ten.bin"), QByteArray(10, 'a'));
    EXPECT_EQ(systemError(readData(dir.file("fifo.png"))), EINVAL);
    EXPECT_EQ(systemError(readData("/dev/zero")), EINVAL);
    EXPECT_EQ(systemError(readData(dir.path())), EISDIR);
    EXPECT_EQ(systemError(readData(dir.file("ten.bin"), 9)), EFBIG);
    EXPECT_EQ(readData(dir.file("ten.bin"), 10).value(), QByteArray(10, 'a'));
}

TEST(RegularFileReader, AFileChangedWhileReadGivesWhatItHadAndNoCrash) {
    TempDir dir;
    // 3 MiB, under the 8 MiB limit the reader opens with, so the later read asks for one byte past
    // the limit and stops at the file's end instead.
    const QByteArray first(3 << 20, 'a');
    writeAll(dir.file("shot.png"), first);

    // Replaced under its name: the open file is read on as it was.
    {
        Result<RegularFileReader> file =
            RegularFileReader::open(dir.file("shot.png"), kMaxBytes * 8);
        ASSERT_TRUE(file.ok());
        QByteArray bytes;
        ASSERT_TRUE(file.value().readUpTo(bytes, 1000).ok());
        writeAll(dir.file("other.png"), QByteArray(100, 'b'));
        // rename puts a 100-byte file onto the name; the reader keeps reading the file it opened,
        // so the rest of the 3 MiB arrives and bytes, appended to by each read, equals first.
        ASSERT_EQ(::rename(QFile::encodeName(dir.file("other.png")).constData(),
                           QFile::encodeName(dir.file("shot.png")).constData()),
                  0);
        ASSERT_TRUE(file.value().readUpTo(bytes, kMaxBytes * 8 + 1).ok());
        EXPECT_EQ(bytes, first);
        EXPECT_TRUE(file.value().atEnd());
    }
    // Cut short in place: what is left, however little.
    writeAll(dir.file("cut.png"), first);
    {
        Result<RegularFileReader> file =
            RegularFileReader::open(dir.file("cut.png"), kMaxBytes * 8);
        ASSERT_TRUE(file.ok());
        QByteArray bytes;
        ASSERT_TRUE(file.value().readUpTo(bytes, 1000).ok());
        // Cuts the file to 500 bytes after 1000 have been read: the next read finds nothing more
        // and succeeds, leaving exactly the first 1000.
        ASSERT_EQ(::truncate(QFile::encodeName(dir.file("cut.png")).constData(), 500), 0);
        ASSERT_TRUE(file.value().readUpTo(bytes, kMaxBytes * 8 + 1).ok());
        EXPECT_EQ(bytes, first.left(1000));
    }
    // Grown past the limit since it was opened: refused, not read on.
    writeAll(dir.file("grows.png"), QByteArray(100, 'c'));
    {
        Result<RegularFileReader> file = RegularFileReader::open(dir.file("grows.png"), 1000);
        ASSERT_TRUE(file.ok());
        // The file grows from 100 to 5000 bytes after opening with a limit of 1000; asking for
        // 1001 would pass that limit, and the read fails with EFBIG instead of returning bytes.
        writeAll(dir.file("grows.png"), QByteArray(5000, 'c'));
        QByteArray bytes;
        const Result<Done> read = file.value().readUpTo(bytes, 1001);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().systemError().value(), EFBIG);
    }
}
