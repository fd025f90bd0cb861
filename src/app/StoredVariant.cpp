#include "app/StoredVariant.h"

#include <cstdint>

namespace app {

namespace {

class Shape {
public:
    explicit Shape(QByteArrayView bytes) : bytes_(bytes) {}

    bool variant(int depth = 0) {
        std::uint32_t type = 0;
        // A stream of version 4.0 has no null flag after the type (it came
        // with 4.2): the value follows the type at once.
        if (depth > 8 || !word(type)) {
            return false;
        }
        // The types' numbers as Qt 4 gave them, which Qt keeps for streams of
        // that version.
        switch (type) {
        case 1: // bool
            return skip(1);
        case 2: // int
        case 3: // uint
            return skip(4);
        case 4: // qlonglong
        case 5: // qulonglong
        case 6: // double
            return skip(8);
        case 10: // QString
        case 12: // QByteArray
            return sized();
        case 11: { // QStringList
            std::uint32_t count = 0;
            if (!word(count) || count > left() / 4) {
                return false;
            }
            for (std::uint32_t i = 0; i < count; ++i) {
                if (!sized()) {
                    return false;
                }
            }
            return true;
        }
        case 8:   // QVariantMap
        case 9: { // QVariantList
            std::uint32_t count = 0;
            // Each item takes at least a type's four bytes, and a map's its
            // key's too.
            if (!word(count) || count > left() / (type == 8 ? 8 : 4)) {
                return false;
            }
            for (std::uint32_t i = 0; i < count; ++i) {
                if ((type == 8 && !sized()) || !variant(depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::size_t left() const { return static_cast<std::size_t>(bytes_.size()) - at_; }
    bool skip(std::size_t n) {
        if (n > left()) {
            return false;
        }
        at_ += n;
        return true;
    }
    bool word(std::uint32_t& value) {
        if (left() < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[static_cast<qsizetype>(at_++)]);
        }
        return true;
    }
    // A string's or byte array's length in bytes (all ones: a null one), then
    // its bytes.
    bool sized() {
        std::uint32_t length = 0;
        return word(length) && (length == 0xFFFFFFFFu || skip(length));
    }

    QByteArrayView bytes_;
    std::size_t at_ = 0;
};

} // namespace

bool isSafeStoredVariant(QByteArrayView bytes) {
    return Shape(bytes).variant();
}

} // namespace app
