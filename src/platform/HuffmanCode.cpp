#include "platform/HuffmanCode.h"

#include <algorithm>
#include <array>

namespace platform::deflate {

namespace {

constexpr int maxSymbols = 288;

// A leaf is its frequency above its symbol in one word, so that leaves sort
// by frequency and equal ones by symbol, as plain numbers.
constexpr int symbolBits = 9;
static_assert(maxSymbols <= 1 << symbolBits);
using Leaf = std::uint64_t;

constexpr Leaf leafOf(std::uint32_t frequency, int symbol) {
    return (Leaf{frequency} << symbolBits) | static_cast<Leaf>(symbol);
}
constexpr std::uint32_t frequencyOf(Leaf leaf) {
    return static_cast<std::uint32_t>(leaf >> symbolBits);
}
constexpr int symbolOf(Leaf leaf) {
    return static_cast<int>(leaf & ((Leaf{1} << symbolBits) - 1));
}

// Huffman's code lengths by the two-queue method over leaves sorted by
// frequency: internal nodes are made in order of weight, so the smallest
// two are always at the heads of the two queues. Returns the longest length.
int huffmanLengths(const Leaf* leaves, int n, std::uint8_t* lengths) {
    // Only the first 2n - 1 entries are ever read, each after it is written:
    // no clearing of the rest, which would cost more than the tree.
    std::array<std::uint64_t, 2 * maxSymbols> weight;
    std::array<int, 2 * maxSymbols> parent;
    for (int i = 0; i < n; ++i) {
        weight[static_cast<std::size_t>(i)] = frequencyOf(leaves[i]);
    }
    int nextLeaf = 0;
    int nextInternal = n;
    const auto takeSmallest = [&](int made) {
        if (nextLeaf < n &&
            (nextInternal >= made || weight[static_cast<std::size_t>(nextLeaf)] <=
                                         weight[static_cast<std::size_t>(nextInternal)])) {
            return nextLeaf++;
        }
        return nextInternal++;
    };
    for (int made = n; made < 2 * n - 1; ++made) {
        const int a = takeSmallest(made);
        const int b = takeSmallest(made);
        weight[static_cast<std::size_t>(made)] =
            weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
        parent[static_cast<std::size_t>(a)] = made;
        parent[static_cast<std::size_t>(b)] = made;
    }
    // Depths from the root down: every node was made after its children.
    std::array<std::uint8_t, 2 * maxSymbols> depth;
    depth[static_cast<std::size_t>(2 * n - 2)] = 0; // the root
    int longest = 0;
    for (int i = 2 * n - 3; i >= 0; --i) {
        const auto index = static_cast<std::size_t>(i);
        depth[index] =
            static_cast<std::uint8_t>(depth[static_cast<std::size_t>(parent[index])] + 1);
        if (i < n) {
            lengths[symbolOf(leaves[index])] = depth[index];
            longest = std::max<int>(longest, depth[index]);
        }
    }
    return longest;
}

constexpr std::array<std::uint8_t, 256> makeReversedBytes() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            r |= ((b >> bit) & 1u) << (7 - bit);
        }
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}
// Each byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> reversedBytes = makeReversedBytes();

} // namespace

void buildCodeLengths(const std::uint32_t* frequencies, int count, int maxLength,
                      std::uint8_t* lengths) {
    std::array<Leaf, maxSymbols> leaves;
    int n = 0;
    for (int s = 0; s < count; ++s) {
        lengths[s] = 0;
        if (frequencies[s] > 0) {
            leaves[static_cast<std::size_t>(n++)] = leafOf(frequencies[s], s);
        }
    }
    if (n < 2) {
        const int used = n == 0 ? 0 : symbolOf(leaves[0]);
        lengths[used] = 1;
        lengths[used == 0 ? 1 : 0] = 1;
        return;
    }
    // By frequency, equal ones in symbol order: the order a stable sort of
    // the symbols would give.
    std::sort(leaves.begin(), leaves.begin() + n);
    // Too long a code is rare (it needs frequencies spread over thousands
    // to one); flattening the frequencies until the code fits costs little,
    // and keeps the leaves in order.
    while (huffmanLengths(leaves.data(), n, lengths) > maxLength) {
        for (int i = 0; i < n; ++i) {
            Leaf& leaf = leaves[static_cast<std::size_t>(i)];
            leaf = leafOf((frequencyOf(leaf) >> 1) | 1, symbolOf(leaf));
        }
    }
}

void buildCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
    std::array<std::uint16_t, 17> perLength{};
    for (int s = 0; s < count; ++s) {
        ++perLength[lengths[s]];
    }
    perLength[0] = 0;
    std::array<std::uint16_t, 17> next{};
    std::uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        code = (code + perLength[static_cast<std::size_t>(length - 1)]) << 1;
        next[static_cast<std::size_t>(length)] = static_cast<std::uint16_t>(code);
    }
    for (int s = 0; s < count; ++s) {
        const int length = lengths[s];
        codes[s] = 0;
        if (length == 0) {
            continue;
        }
        const std::uint32_t forward = next[static_cast<std::size_t>(length)]++;
        const std::uint32_t reversed =
            (static_cast<std::uint32_t>(reversedBytes[forward & 0xff]) << 8) |
            reversedBytes[forward >> 8];
        codes[s] = static_cast<std::uint16_t>(reversed >> (16 - length));
    }
}

} // namespace platform::deflate
