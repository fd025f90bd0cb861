#include "platform/ServerPixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// A server's pixel as it lies in memory read as a 32-bit word on this
// (little-endian) machine: with the server's bytes in the other order, the
// word is reversed.
TEST(ServerPixels, AreMadeQtsInEitherByteOrderAndOpaqueOnlyWhereTheVisualIs) {
    const struct {
        bool msbFirst;
        bool opaque;
        std::uint32_t wire;
        std::uint32_t qt;
    } cases[] = {
        {false, true, 0x00123456u, 0xff123456u},  // the padding byte set
        {false, true, 0x7f123456u, 0xff123456u},  // whatever it held
        {false, false, 0x80402010u, 0x80402010u}, // depth 32: alpha kept
        {true, true, 0x56341200u, 0xff123456u},   {true, false, 0x10204080u, 0x80402010u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msbFirst << c.opaque << std::hex << c.wire);
        const std::array<std::uint32_t, 3> in{c.wire, c.wire, c.wire};
        std::array<std::uint32_t, 3> out{};
        platform::makeQtPixels(in.data(), out.data(), in.size(), c.msbFirst, c.opaque);
        EXPECT_EQ(out, (std::array<std::uint32_t, 3>{c.qt, c.qt, c.qt}));
        std::array<std::uint32_t, 3> inPlace = in;
        platform::makeQtPixels(inPlace.data(), inPlace.data(), inPlace.size(), c.msbFirst,
                               c.opaque);
        EXPECT_EQ(inPlace, out);
    }
}

TEST(ServerPixels, OnlyTheUsual32BitLayoutIsCommon) {
    EXPECT_TRUE(platform::isCommonLayout({24, 32, 0xff0000, 0xff00, 0xff}));
    EXPECT_TRUE(platform::isCommonLayout({32, 32, 0xff0000, 0xff00, 0xff}));
    EXPECT_FALSE(platform::isCommonLayout({24, 32, 0xff, 0xff00, 0xff0000})); // BGR
    EXPECT_FALSE(platform::isCommonLayout({16, 16, 0xf800, 0x07e0, 0x001f}));
}

} // namespace
