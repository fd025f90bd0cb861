#include "platform/GaussianBoxes.h"

#include <cmath>
#include <cstddef>

namespace platform {

std::array<int, 3> gaussianBoxRadii(double sigma) {
    constexpr int n = 3;
    // Widths of lower or lower + 2, both odd, m of them the lower, so that
    // the variances of the boxes add up to sigma².
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) {
        radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    }
    return radii;
}

} // namespace platform
