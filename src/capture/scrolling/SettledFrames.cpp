#include "capture/scrolling/SettledFrames.h"

namespace capture {

QImage SettledFrames::next(const QImage& read) {
    const bool first = previous_.isNull();
    const bool settled = !first && read == previous_;
    previous_ = read;
    if (settled) {
        restless_ = 0;
        return read;
    }
    if (first || ++restless_ < restlessLimit) {
        return {};
    }
    return read;
}

} // namespace capture
