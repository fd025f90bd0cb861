/*
 * Checks that isSafeStoredVariant accepts only the value kinds the program writes into its
 * settings and rejects truncated, overlong, too deeply nested or foreign streams. Each input is
 * either a real QVariant serialized by stored or hand-assembled from 32-bit words, which can claim
 * lengths the stream cannot hold. One table runs every case, and SCOPED_TRACE names the case on
 * any failure.
 */
#include "app/StoredVariant.h"
#include "app/CameraPositions.h"

#include <QDataStream>
#include <QIODevice>
#include <QPointF>
#include <QRect>
#include <gtest/gtest.h>

namespace {

// A value in the stream form QSettings writes inside "@Variant(…)".
QByteArray stored(const QVariant& value) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Pinned to the Qt 4.0 layout so the bytes match the settings form whatever the running Qt's
    // default stream version is.
    stream.setVersion(QDataStream::Qt_4_0);
    stream << value;
    return bytes;
}

// One unsigned 32-bit value in QDataStream's default big-endian order, used to hand-write a
// leading word or a claimed length.
QByteArray word(quint32 value) {
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

// Wraps the integer 1 in depth lists: nested(0) is a bare 1 and nested(2) is [[1]]. The cases put
// the accepted limit between 8 and 9.
QVariant nested(int depth) {
    QVariant value = 1;
    for (int i = 0; i < depth; ++i) {
        value = QVariantList{value};
    }
    return value;
}

TEST(StoredVariant, OnlyWhatTheProgramStoresWithLengthsWithinTheStreamIsSafe) {
    QMap<QString, QPointF> positions;
    positions.insert(QStringLiteral("display-1"), QPointF(0.25, 0.75));
    // Built through cameraPositionsToMap so the first case is exactly the form the program stores,
    // and its truncated copy below tests a real payload.
    const QByteArray map = stored(app::cameraPositionsToMap(positions));
    const struct {
        const char* name;
        QByteArray bytes;
        bool safe;
    } cases[] = {
        {"the camera positions' map", map, true},
        {"a boolean", stored(true), true},
        {"integers", stored(QVariantList{-3, 7u, qlonglong(1) << 40, qulonglong(5)}), true},
        {"a double", stored(2.5), true},
        {"strings, null and empty", stored(QVariantList{QString(), QString(""), "text"}), true},
        {"a string list", stored(QStringList{"a", "b"}), true},
        {"bytes", stored(QByteArray("\0\1\2", 3)), true},
        {"eight lists deep", stored(nested(8)), true},
        {"nine lists deep", stored(nested(9)), false},
        {"a list that claims 2^31 items", word(9) + word(0x7FFFFFFF), false},
        {"a map that claims more items than bytes", word(8) + word(3) + stored(1), false},
        {"a string longer than the stream", word(10) + word(64) + QByteArray(10, 'a'), false},
        {"a string list longer than the stream", word(11) + word(1000) + word(0), false},
        {"a stream cut in a double", stored(2.5).chopped(3), false},
        {"the map cut short", map.chopped(1), false},
        {"nothing", QByteArray(), false},
        // Types Qt reads but the program never stores there.
        {"a point", stored(QPointF(1, 2)), false},
        {"a rectangle", stored(QRect(1, 2, 3, 4)), false},
        {"a type of the program's own", word(127) + word(4) + QByteArray("Ours"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::isSafeStoredVariant(c.bytes), c.safe);
    }
}

} // namespace
