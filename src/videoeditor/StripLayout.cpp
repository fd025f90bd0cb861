#include "videoeditor/StripLayout.h"

#include <algorithm>
#include <cmath>

namespace videoeditor {

namespace {
// A movie far wider than tall still gets pictures one can tell apart, and a
// very tall one no more than a strip can use.
constexpr double narrowest = 12;
constexpr std::size_t most = 200;
} // namespace

std::vector<StripSlot> stripSlots(const QRectF& strip, QSize movieSize, double duration) {
    std::vector<StripSlot> slots;
    if (strip.width() <= 0 || strip.height() <= 0 || movieSize.isEmpty() ||
        !std::isfinite(duration) || duration <= 0) {
        return slots;
    }
    const double width = std::max(
        {strip.height() * movieSize.width() / movieSize.height(), narrowest, strip.width() / most});
    const auto count = std::size_t(std::ceil(strip.width() / width - 1e-9));
    for (std::size_t i = 0; i < count; ++i) {
        StripSlot slot;
        slot.rect = QRectF(strip.left() + double(i) * width, strip.top(), width, strip.height());
        const double middle = std::min(slot.rect.center().x(), strip.right()) - strip.left();
        slot.time = std::clamp(middle / strip.width() * duration, 0.0, duration);
        slots.push_back(slot);
    }
    return slots;
}

} // namespace videoeditor
