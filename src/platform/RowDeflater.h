#pragma once

#include "platform/PageFill.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::deflate {

// A deflate writer made for PNG's filtered rows, cheaper than a general one:
// its matcher (RowMatcher.h) tries the repeats filtered rows have, runs of
// a byte, the row above and a short hash table, with lazy matching; each
// block of 192 KiB is coded with Huffman tables built from its own symbols,
// or as two halves with tables of their own, or stored, whichever is smallest.
// On a busy 4K desktop the PNG encoder's files came out about 1 % smaller with
// it than with libdeflate's level 1, for about 40 % fewer instructions in all.
//
// Its output ends on a byte boundary so that the streams of consecutive strips
// of one image join by plain concatenation: every strip but the last ends
// with an empty stored block, as zlib's sync flush does, and the last with a
// final block. Matches reach before a strip's first byte only into the
// history it is given.
class BlockCoder;

class RowDeflater {
public:
    // rowStride: the bytes of one filtered row, its filter byte included.
    // The deflater's tables take a room of their own, or roomBytes() of the
    // caller's from `room` on (64-byte aligned), which must outlive it.
    explicit RowDeflater(std::size_t rowStride);
    RowDeflater(std::size_t rowStride, std::uint8_t* room);
    ~RowDeflater();
    static std::size_t roomBytes();

    // The most bytes deflate() writes for size bytes of input.
    static std::size_t bound(std::size_t size);

    // Compresses size bytes (whole rows or not) into out, which has room for
    // bound(size) bytes, and returns the bytes written. One deflater may code
    // strip after strip: each is coded as if by a new one, and the tables
    // are not allocated again.
    std::size_t deflate(const std::uint8_t* data, std::size_t size, bool final, std::uint8_t* out) {
        return deflate(data, 0, size, final, out);
    }
    // The same for data[history, history + size), where data[0, history)
    // are the bytes the stream holds just before them (the end of the strip
    // before): matches may copy from them, as from any earlier bytes of the
    // stream within deflate's window.
    std::size_t deflate(const std::uint8_t* data, std::size_t history, std::size_t size, bool final,
                        std::uint8_t* out);

    // The same, with the coded bytes written over data itself from its
    // start, where the bytes already coded are no longer needed: so a strip
    // needs no room for its output beside its rows. Each block is coded in
    // the deflater's room first and moved down, or, should it not fit before
    // the bytes the next block may still copy from (bytes that hardly
    // compress), the output goes on in spill. The rows are lost. Returns the
    // coded bytes: at data's start, or all of them in spill.
    std::span<const std::uint8_t> deflateOver(std::uint8_t* data, std::size_t history,
                                              std::size_t size, bool final,
                                              std::vector<std::uint8_t>& spill);

private:
    PageRoom ownRoom_;
    std::uint8_t* scratch_; // a block's coded bytes, in deflateOver()
    std::unique_ptr<BlockCoder> coder_;
};

} // namespace platform::deflate
