#include "platform/RowDeflater.h"

#include "platform/BitWriter.h"
#include "platform/HuffmanCode.h"
#include "platform/RowMatcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace platform::deflate {

namespace {

constexpr int endOfBlock = 256;
constexpr int literalLengthCodes = 286;
constexpr int distanceCodes = 30;
constexpr int codeLengthCodes = 19;
constexpr int maxCodeLength = 15;
// Literal and length codes kept a bit shorter than deflate allows, so that
// four of them fit between two flushes of the bit writer; it costs nothing
// measurable, codes that long being rare.
constexpr int maxLiteralCodeLength = 14;
constexpr int maxCodeLengthCodeLength = 7;
constexpr std::size_t storedMaximum = 65535;
// Each block gets tables of its own, or each of its halves does where that
// comes out smaller: small enough to follow the picture from photo to text,
// large enough that the tables' own cost stays near 0.1 %.
constexpr std::size_t blockBytes = 192 * 1024;

constexpr std::array<std::uint16_t, 29> lengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> lengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> distanceExtraBits = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                            4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                            9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, codeLengthCodes> codeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A match length's symbol offset (from 257) and its extra bits' value.
struct LengthSymbol {
    std::uint8_t code = 0;
    std::uint8_t extra = 0;
};

constexpr std::array<LengthSymbol, 259> makeLengthSymbols() {
    std::array<LengthSymbol, 259> table{};
    for (int code = 0; code < 29; ++code) {
        const int first = lengthBase[static_cast<std::size_t>(code)];
        const int count = code == 28 ? 1 : 1 << lengthExtraBits[static_cast<std::size_t>(code)];
        for (int length = first; length < first + count && length <= 258; ++length) {
            table[static_cast<std::size_t>(length)] = {static_cast<std::uint8_t>(code),
                                                       static_cast<std::uint8_t>(length - first)};
        }
    }
    return table;
}
constexpr std::array<LengthSymbol, 259> lengthSymbols = makeLengthSymbols();

// A distance's code and its extra bits' value.
struct DistanceSymbol {
    int code;
    std::uint32_t extra;
};

DistanceSymbol distanceSymbol(std::uint32_t distance) {
    const std::uint32_t x = distance - 1;
    if (x < 4) {
        return {static_cast<int>(x), 0};
    }
    const int high = 31 - __builtin_clz(x);
    return {2 * high + static_cast<int>((x >> (high - 1)) & 1), x & ((1u << (high - 1)) - 1)};
}

// One of the block's two codes: lengths and bit-reversed codes per symbol.
template <int count> struct Code {
    std::array<std::uint8_t, count> lengths{};
    std::array<std::uint16_t, count> codes{};

    // The lengths alone are enough to weigh the code; makeCodes() readies it to put().
    void weigh(const std::array<std::uint32_t, count>& frequencies, int maxLength) {
        buildCodeLengths(frequencies.data(), count, maxLength, lengths.data());
    }
    void build(const std::array<std::uint32_t, count>& frequencies, int maxLength) {
        weigh(frequencies, maxLength);
        buildCodes(lengths.data(), count, codes.data());
    }
    void makeCodes() { buildCodes(lengths.data(), count, codes.data()); }
    void put(BitWriter& out, int symbol) const {
        out.put(codes[static_cast<std::size_t>(symbol)], lengths[static_cast<std::size_t>(symbol)]);
    }
};

// The code lengths of both codes as the block header sends them: run-length
// coded with symbols 16 (repeat the last), 17 and 18 (runs of zeros).
struct CodeLengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
};

class BlockHeader {
public:
    // Describes these codes, reusing the room of the codes described before.
    void describe(const Code<literalLengthCodes>& literals, const Code<distanceCodes>& distances) {
        symbols_.clear();
        literalCount_ = literalLengthCodes;
        while (literalCount_ > 257 &&
               literals.lengths[static_cast<std::size_t>(literalCount_ - 1)] == 0) {
            --literalCount_;
        }
        distanceCount_ = distanceCodes;
        while (distanceCount_ > 1 &&
               distances.lengths[static_cast<std::size_t>(distanceCount_ - 1)] == 0) {
            --distanceCount_;
        }
        std::array<std::uint8_t, literalLengthCodes + distanceCodes> all{};
        std::copy_n(literals.lengths.begin(), literalCount_, all.begin());
        std::copy_n(distances.lengths.begin(), distanceCount_, all.begin() + literalCount_);
        runLengthCode(all.data(), literalCount_ + distanceCount_);

        std::array<std::uint32_t, codeLengthCodes> frequencies{};
        for (const CodeLengthSymbol& s : symbols_) {
            ++frequencies[s.symbol];
        }
        code_.build(frequencies, maxCodeLengthCodeLength);
        codeLengthCount_ = codeLengthCodes;
        while (codeLengthCount_ > 4 &&
               code_.lengths[codeLengthOrder[static_cast<std::size_t>(codeLengthCount_ - 1)]] ==
                   0) {
            --codeLengthCount_;
        }
    }

    std::uint64_t bits() const {
        std::uint64_t total = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(codeLengthCount_);
        for (const CodeLengthSymbol& s : symbols_) {
            total += code_.lengths[s.symbol] + extraBits(s.symbol);
        }
        return total;
    }

    void write(BitWriter& out, bool final) const {
        out.put(final ? 1 : 0, 1);
        out.put(2, 2); // dynamic Huffman codes
        out.put(static_cast<std::uint64_t>(literalCount_ - 257), 5);
        out.put(static_cast<std::uint64_t>(distanceCount_ - 1), 5);
        out.put(static_cast<std::uint64_t>(codeLengthCount_ - 4), 4);
        out.flush();
        for (int i = 0; i < codeLengthCount_; ++i) {
            out.put(code_.lengths[codeLengthOrder[static_cast<std::size_t>(i)]], 3);
            out.flush();
        }
        for (const CodeLengthSymbol& s : symbols_) {
            code_.put(out, s.symbol);
            out.put(s.extra, extraBits(s.symbol));
            out.flush();
        }
    }

private:
    static int extraBits(int symbol) {
        return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
    }

    void runLengthCode(const std::uint8_t* lengths, int count) {
        for (int i = 0; i < count;) {
            const std::uint8_t value = lengths[i];
            int run = 1;
            while (i + run < count && lengths[i + run] == value) {
                ++run;
            }
            i += run;
            if (value == 0) {
                while (run >= 11) {
                    const int n = std::min(run, 138);
                    symbols_.push_back({18, static_cast<std::uint8_t>(n - 11)});
                    run -= n;
                }
                if (run >= 3) {
                    symbols_.push_back({17, static_cast<std::uint8_t>(run - 3)});
                    run = 0;
                }
            } else {
                symbols_.push_back({value, 0});
                --run;
                while (run >= 3) {
                    const int n = std::min(run, 6);
                    symbols_.push_back({16, static_cast<std::uint8_t>(n - 3)});
                    run -= n;
                }
            }
            for (; run > 0; --run) {
                symbols_.push_back({value, 0});
            }
        }
    }

    int literalCount_ = 0;
    int distanceCount_ = 0;
    int codeLengthCount_ = 0;
    std::vector<CodeLengthSymbol> symbols_;
    Code<codeLengthCodes> code_;
};

// Four tables, so that repeated bytes do not wait on one counter.
using LiteralCounts = std::array<std::array<std::uint32_t, 256>, 4>;

void countLiterals(const std::uint8_t* bytes, std::size_t count, LiteralCounts& partial) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        ++partial[0][bytes[i]];
        ++partial[1][bytes[i + 1]];
        ++partial[2][bytes[i + 2]];
        ++partial[3][bytes[i + 3]];
    }
    for (; i < count; ++i) {
        ++partial[0][bytes[i]];
    }
}

void writeStored(BitWriter& out, const std::uint8_t* data, std::size_t size, bool final) {
    do {
        const std::size_t n = std::min(size, storedMaximum);
        const bool last = n == size;
        out.put(final && last ? 1 : 0, 1);
        out.put(0, 2);
        out.alignToByte();
        const std::uint8_t header[4] = {
            static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)};
        out.putBytes(header, 4);
        out.putBytes(data, n);
        data += n;
        size -= n;
    } while (size > 0);
}

// How often each symbol of the two codes occurs in a run of sequences.
struct Frequencies {
    std::array<std::uint32_t, literalLengthCodes> literals{};
    std::array<std::uint32_t, distanceCodes> distances{};

    void count(const std::uint8_t* bytes, const Sequence* first, const Sequence* last) {
        LiteralCounts literalCounts{};
        for (const Sequence* s = first; s != last; ++s) {
            countLiterals(bytes, s->literals, literalCounts);
            bytes += s->literals + s->length;
            if (s->length != 0) {
                ++literals[257 + lengthSymbols[s->length].code];
                ++distances[static_cast<std::size_t>(distanceSymbol(s->distance).code)];
            }
        }
        for (std::size_t b = 0; b < 256; ++b) {
            literals[b] = literalCounts[0][b] + literalCounts[1][b] + literalCounts[2][b] +
                          literalCounts[3][b];
        }
        literals[endOfBlock] = 1;
    }

    Frequencies operator+(const Frequencies& other) const {
        Frequencies sum;
        for (std::size_t i = 0; i < literals.size(); ++i) {
            sum.literals[i] = literals[i] + other.literals[i];
        }
        for (std::size_t i = 0; i < distances.size(); ++i) {
            sum.distances[i] = distances[i] + other.distances[i];
        }
        sum.literals[endOfBlock] = 1;
        return sum;
    }
};

// A block's two codes, built for its frequencies, and what the block costs
// with them, header included.
struct BlockCodes {
    Code<literalLengthCodes> literals;
    Code<distanceCodes> distances;
    BlockHeader header;
    std::uint64_t bits = 0;

    // The codes' lengths and the block's cost; writing it needs makeCodes() too.
    void weigh(const Frequencies& f) {
        literals.weigh(f.literals, maxLiteralCodeLength);
        distances.weigh(f.distances, maxCodeLength);
        header.describe(literals, distances);
        bits = header.bits();
        for (int s = 0; s < literalLengthCodes; ++s) {
            const auto index = static_cast<std::size_t>(s);
            bits += static_cast<std::uint64_t>(f.literals[index]) *
                    (literals.lengths[index] + (s > 256 ? lengthExtraBits[index - 257] : 0));
        }
        for (std::size_t d = 0; d < distanceCodes; ++d) {
            bits += static_cast<std::uint64_t>(f.distances[d]) *
                    (distances.lengths[d] + distanceExtraBits[d]);
        }
    }
    void makeCodes() {
        literals.makeCodes();
        distances.makeCodes();
    }
};

} // namespace

class BlockCoder {
public:
    BlockCoder(std::size_t rowStride, std::uint8_t* room) : matcher_(rowStride, blockBytes, room) {}

    void start(const std::uint8_t* data, std::size_t history, std::size_t end) {
        matcher_.reset();
        matcher_.rememberHistory(data, history, end);
    }

    void code(const std::uint8_t* data, std::size_t begin, std::size_t end, bool final,
              BitWriter& out) {
        const std::span<const Sequence> sequences = matcher_.match(data, begin, end);

        // The block's two halves, split after the match nearest its middle:
        // where the picture changes within a block (photo rows below text),
        // codes of their own for each half pay for their second header.
        const Sequence* const first = sequences.data();
        const Sequence* const last = first + sequences.size();
        const std::size_t size = end - begin;
        const Sequence* middle = first;
        std::size_t firstHalfBytes = 0;
        while (middle + 1 < last && 2 * firstHalfBytes < size) {
            firstHalfBytes += middle->literals + middle->length;
            ++middle;
        }
        Frequencies front;
        front.count(data + begin, first, middle);
        Frequencies back;
        back.count(data + begin + firstHalfBytes, middle, last);
        whole_.weigh(front + back);
        std::uint64_t bits = whole_.bits;
        const bool split = middle != first;
        if (split) {
            front_.weigh(front);
            back_.weigh(back);
        }
        const bool halves = split && front_.bits + back_.bits < bits;
        if (halves) {
            bits = front_.bits + back_.bits;
        }
        if (bits > 8 * (size + 5 * (size / storedMaximum + 1))) {
            writeStored(out, data + begin, size, final);
            return;
        }
        if (halves) {
            writeBlock(front_, data + begin, first, middle, false, out);
            writeBlock(back_, data + begin + firstHalfBytes, middle, last, final, out);
        } else {
            writeBlock(whole_, data + begin, first, last, final, out);
        }
    }

private:
    static void writeBlock(BlockCodes& codes, const std::uint8_t* bytes, const Sequence* first,
                           const Sequence* last, bool final, BitWriter& out) {
        codes.makeCodes();
        codes.header.write(out, final);
        writeSymbols(codes, bytes, first, last, out);
        codes.literals.put(out, endOfBlock);
        out.flush();
    }

    static void writeSymbols(const BlockCodes& codes, const std::uint8_t* bytes,
                             const Sequence* first, const Sequence* last, BitWriter& writer) {
        // A copy of its own: the writer's stores could be the caller's
        // writer for all the compiler knows, which would keep its state out
        // of registers.
        BitWriter out = writer;
        const Code<literalLengthCodes>& literals = codes.literals;
        for (const Sequence* s = first; s != last; ++s) {
            std::uint32_t n = s->literals;
            for (; n >= 4; n -= 4, bytes += 4) {
                literals.put(out, bytes[0]);
                literals.put(out, bytes[1]);
                literals.put(out, bytes[2]);
                literals.put(out, bytes[3]);
                out.flush();
            }
            for (; n > 0; --n, ++bytes) {
                literals.put(out, bytes[0]);
            }
            out.flush();
            if (s->length == 0) {
                continue;
            }
            const LengthSymbol length = lengthSymbols[s->length];
            literals.put(out, 257 + length.code);
            out.put(length.extra, lengthExtraBits[length.code]);
            const DistanceSymbol distance = distanceSymbol(s->distance);
            codes.distances.put(out, distance.code);
            out.put(distance.extra, distanceExtraBits[static_cast<std::size_t>(distance.code)]);
            out.flush();
            bytes += s->length;
        }
        writer = out;
    }

    RowMatcher matcher_;
    BlockCodes whole_;
    BlockCodes front_;
    BlockCodes back_;
};

namespace {

constexpr std::size_t alignTo64(std::size_t size) {
    return (size + 63) & ~std::size_t{63};
}

// The most bytes one block is coded into, with the writer's 8 spare bytes.
constexpr std::size_t blockBound() {
    return blockBytes + 6 * (blockBytes / storedMaximum + 3) + 32;
}

// Ends a strip's stream on a byte boundary: an empty stored block after any
// strip but the last brings it there, as a sync flush does.
void endStream(BitWriter& writer, bool final) {
    if (!final) {
        writer.put(0, 3);
        writer.alignToByte();
        const std::uint8_t empty[4] = {0, 0, 0xff, 0xff};
        writer.putBytes(empty, 4);
    } else {
        writer.alignToByte();
    }
}

} // namespace

RowDeflater::RowDeflater(std::size_t rowStride) : RowDeflater(rowStride, nullptr) {}

RowDeflater::RowDeflater(std::size_t rowStride, std::uint8_t* room)
    : ownRoom_(room != nullptr ? PageRoom() : PageRoom(roomBytes()))
    , scratch_((room != nullptr ? room : ownRoom_.get()) +
               alignTo64(RowMatcher::roomBytes(blockBytes)))
    , coder_(std::make_unique<BlockCoder>(rowStride, room != nullptr ? room : ownRoom_.get())) {}

RowDeflater::~RowDeflater() = default;

std::size_t RowDeflater::roomBytes() {
    return alignTo64(RowMatcher::roomBytes(blockBytes)) + alignTo64(blockBound());
}

std::size_t RowDeflater::bound(std::size_t size) {
    // A block is never larger than its bytes stored, and the stored blocks'
    // headers, the end of a strip and the writer's 8-byte stores fit in the rest.
    return size + 6 * (size / storedMaximum + size / blockBytes + 2) + 32;
}

namespace {

// Codes data[history, history + size) block by block into the writer, with
// afterBlock(end) once the block ending at `end` is written, and ends the
// strip's stream.
template <typename AfterBlock>
void codeStrip(BlockCoder& coder, const std::uint8_t* data, std::size_t history, std::size_t size,
               bool final, BitWriter& writer, AfterBlock afterBlock) {
    coder.start(data, history, history + size);
    const std::size_t total = history + size;
    std::size_t begin = history;
    do {
        const std::size_t end = std::min(total, begin + blockBytes);
        coder.code(data, begin, end, final && end == total, writer);
        afterBlock(end);
        begin = end;
    } while (begin < total);
    endStream(writer, final);
}

} // namespace

std::size_t RowDeflater::deflate(const std::uint8_t* data, std::size_t history, std::size_t size,
                                 bool final, std::uint8_t* out) {
    BitWriter writer(out);
    codeStrip(*coder_, data, history, size, final, writer, [](std::size_t) {});
    return static_cast<std::size_t>(writer.position() - out);
}

std::span<const std::uint8_t> RowDeflater::deflateOver(std::uint8_t* data, std::size_t history,
                                                       std::size_t size, bool final,
                                                       std::vector<std::uint8_t>& spill) {
    spill.clear();
    BitWriter writer(scratch_);
    std::size_t placed = 0;
    bool spilled = false;
    // Moves the whole bytes written out of the scratch room, to data if they
    // end before `free`, where the bytes still needed begin; the bits of a
    // byte not yet whole stay in the writer.
    const auto place = [&](std::size_t free) {
        const auto n = static_cast<std::size_t>(writer.position() - scratch_);
        if (!spilled && placed + n <= free) {
            if (n > 0) { // an empty strip may have no rows at all
                std::memcpy(data + placed, scratch_, n);
            }
            placed += n;
        } else {
            if (!spilled) {
                spill.assign(data, data + placed);
                spilled = true;
            }
            spill.insert(spill.end(), scratch_, scratch_ + n);
        }
        writer.rebase(scratch_);
    };
    const std::size_t total = history + size;
    codeStrip(*coder_, data, history, size, final, writer, [&](std::size_t end) {
        // The next block's matches may copy from as far back as the window.
        place(end == total ? total : end - std::min(end, RowMatcher::window));
    });
    // The stream's end, written after the last block.
    place(total);
    if (spilled) {
        return spill;
    }
    return {data, placed};
}

} // namespace platform::deflate
