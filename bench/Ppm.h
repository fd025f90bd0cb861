#pragma once

// Binary PPM (P6) files: how the benchmarks hand the same pixels to our side
// and to other tools, a format every tool reads without decoding work.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray portablePixmap(const QImage& image) {
    QByteArray bytes = "P6\n" + QByteArray::number(image.width()) + ' ' +
                       QByteArray::number(image.height()) + "\n255\n";
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    return bytes;
}

// A PPM as written above, as packed RGB888 straight over the file's pages: a
// private read-only mapping, filled in one call and unmapped with the image's
// last copy. Null when the file is not one.
inline QImage mapPortablePixmap(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                        MAP_PRIVATE | MAP_POPULATE, fd, 0);
    }
    ::close(fd);
    if (mapped == MAP_FAILED) {
        return {};
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    struct Mapping {
        void* address;
        std::size_t length;
    };
    const auto unmap = [](void* mapping) {
        const auto* m = static_cast<Mapping*>(mapping);
        ::munmap(m->address, m->length);
        delete m;
    };
    auto* mapping = new Mapping{mapped, length};
    const QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char*>(mapped), static_cast<qsizetype>(length));
    const QList<QByteArray> header = bytes.left(64).split('\n');
    const QList<QByteArray> size = header.value(1).split(' ');
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    const qsizetype offset =
        header.value(0).size() + header.value(1).size() + header.value(2).size() + 3;
    if (header.size() < 4 || header[0] != "P6" || header[2] != "255" || width <= 0 || height <= 0 ||
        bytes.size() < offset + qsizetype(width) * height * 3) {
        unmap(mapping);
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(bytes.constData() + offset), width, height,
                  static_cast<qsizetype>(width) * 3, QImage::Format_RGB888, unmap, mapping);
}

// A PPM as written above, into RGB32 as a screen grab delivers pixels (Qt's
// own conversion, vectorised, as any reader's would be); null when the file
// is not one.
inline QImage readPortablePixmap(const QString& path) {
    const QImage packed = mapPortablePixmap(path);
    return packed.isNull() ? QImage() : packed.convertToFormat(QImage::Format_RGB32);
}

} // namespace bench
