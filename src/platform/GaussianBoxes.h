#pragma once

#include <array>

namespace platform {

// The radii of three box blurs that, run one after another, come within a
// few percent of a Gaussian blur of standard deviation `sigma` pixels: the
// blurs of the editor's marks and of every shadow are built on them.
std::array<int, 3> gaussianBoxRadii(double sigma);

} // namespace platform
