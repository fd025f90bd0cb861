#include "platform/LentSegment.h"

#include "platform/ParallelFor.h"
#include "platform/SharedSegment.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {

struct LentSegment::Block {
    void* address = nullptr;
    std::size_t size = 0;
    xcb_shm_seg_t serverId = 0;
    // Whether our page tables hold every page yet.
    bool mapped = false;
    // Whether the server still has it attached (guarded by Returns::mutex).
    bool attached = true;
    // Our side only: the server's attachment goes when the block is given up
    // or the lender lets go (Returns), and the segment was marked for removal
    // at birth, so it is gone once both are.
    ~Block() { shmdt(address); }
};

// Where a block goes when its last holder lets go, on whatever thread that
// is: shared by the lender and the blocks, which may outlive it.
struct LentSegment::Returns {
    std::mutex mutex;
    // The lender's connection from a read until the lender lets go (no block
    // uses it afterwards, so the connection may close then).
    xcb_connection_t* connection = nullptr;
    // While reads follow one another a block that comes back is kept for the
    // next one: its pages are already the server's and ours, where a new
    // segment would be filled and mapped page by page on both sides.
    bool open = false;
    std::unique_ptr<Block> spare;
    // The blocks lent since the lender last let go, for the server to let go
    // of them then.
    std::vector<std::weak_ptr<Block>> out;

    // The server lets go of a block. Called with the mutex held.
    void detach(Block& block) {
        if (block.attached && connection != nullptr && xcb_connection_has_error(connection) == 0) {
            xcb_shm_detach(connection, block.serverId);
            xcb_flush(connection);
        }
        block.attached = false;
    }

    // Lets go of everything: the server of every block lent (pictures keep
    // our side of theirs), the spare wholly. Called with the mutex held.
    std::unique_ptr<Block> close() {
        for (const std::weak_ptr<Block>& lent : out) {
            if (const std::shared_ptr<Block> block = lent.lock()) {
                detach(*block);
            }
        }
        out.clear();
        if (spare != nullptr) {
            detach(*spare);
        }
        open = false;
        connection = nullptr;
        return std::move(spare);
    }
};

struct LentSegment::BackHome {
    std::weak_ptr<Returns> home;

    void operator()(Block* block) const {
        std::unique_ptr<Block> owned(block);
        const std::shared_ptr<Returns> returns = home.lock();
        if (returns == nullptr) {
            return;
        }
        const std::lock_guard lock(returns->mutex);
        if (returns->open && returns->spare == nullptr && owned->attached) {
            returns->spare = std::move(owned);
            return;
        }
        returns->detach(*owned);
    }
};

namespace {

// The server's pixels made Qt's where they lie, over a few threads: the first
// touch of each page of a new segment is a page fault, which costs more than
// the pass itself.
void makeQtPicture(std::uint32_t* pixels, int width, int height, bool msbFirst, bool opaque) {
    if (!msbFirst && !opaque) {
        return;
    }
    constexpr int kRowsAtLeast = 64;
    constexpr unsigned kThreadsAtMost = 4;
    parallelFor(height,
                [=](int begin, int end) {
                    std::uint32_t* rows = pixels + static_cast<std::size_t>(begin) * width;
                    makeQtPixels(rows, rows, static_cast<std::size_t>(end - begin) * width,
                                 msbFirst, opaque);
                },
                {kRowsAtLeast, kThreadsAtMost});
}

void dropHold(void* hold) {
    delete static_cast<std::shared_ptr<void>*>(hold);
}

} // namespace

LentSegment::LentSegment() : returns_(std::make_shared<Returns>()) {}

// At exit the connection may be gone: the server lets go of the segments when
// its connection ends, so the blocks are only unmapped here.
LentSegment::~LentSegment() {
    std::unique_ptr<Block> spare;
    {
        const std::lock_guard lock(returns_->mutex);
        returns_->connection = nullptr;
        spare = returns_->close();
    }
    block_.reset();
}

std::size_t LentSegment::size() const {
    std::size_t held = block_ ? block_->size : 0;
    const std::lock_guard lock(returns_->mutex);
    if (returns_->spare != nullptr) {
        held += returns_->spare->size;
    }
    return held;
}

void LentSegment::release(xcb_connection_t* connection) {
    std::unique_ptr<Block> spare;
    {
        const std::lock_guard lock(returns_->mutex);
        returns_->connection = connection;
        spare = returns_->close();
    }
    block_.reset();
}

void LentSegment::lend(std::unique_ptr<Block> block) {
    block_ = std::shared_ptr<Block>(block.release(), BackHome{returns_});
    const std::lock_guard lock(returns_->mutex);
    std::erase_if(returns_->out, [](const std::weak_ptr<Block>& lent) { return lent.expired(); });
    returns_->out.push_back(block_);
}

bool LentSegment::attach(xcb_connection_t* connection, std::size_t bytes) {
    const NewSegment made = attachNewSegment(connection, bytes);
    if (made.address == nullptr) {
        refused_ = made.refusedByServer;
        return false;
    }
    auto block = std::make_unique<Block>();
    block->address = made.address;
    block->size = made.size;
    block->serverId = made.id;
    lend(std::move(block));
    return true;
}

bool LentSegment::takeSpare(std::size_t bytes) {
    std::unique_ptr<Block> spare;
    {
        const std::lock_guard lock(returns_->mutex);
        spare = std::move(returns_->spare);
        if (spare != nullptr && spare->size < bytes) {
            returns_->detach(*spare);
            spare.reset();
        }
    }
    if (spare == nullptr) {
        return false;
    }
    lend(std::move(spare));
    return true;
}

QImage LentSegment::read(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& rect,
                         const PixelLayout& layout) {
    if (refused_ || !isCommonLayout(layout) || rect.isEmpty()) {
        return {};
    }
    const int w = rect.width();
    const int h = rect.height();
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
    {
        const std::lock_guard lock(returns_->mutex);
        returns_->connection = c;
        returns_->open = true;
    }
    // A segment that a picture still holds is left to its pictures (and comes
    // back when they are gone); one too small goes.
    if (block_ && (block_.use_count() > 1 || block_->size < bytes)) {
        block_.reset();
    }
    if (!block_ && !takeSpare(bytes) && !attach(c, bytes)) {
        return {};
    }
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(rect.x()),
                          static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          block_->serverId, 0),
        &error);
    std::free(error);
    if (reply == nullptr) {
        return {};
    }
    const bool complete = reply->size >= bytes;
    std::free(reply);
    if (!complete) {
        return {};
    }
    if (!block_->mapped) {
        // The server has just filled a new segment: one call maps all of its
        // pages here, where a first touch of each would fault on its own.
        // Without it (older kernels) the pass below faults them in.
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        madvise(block_->address, (bytes + page - 1) / page * page, MADV_POPULATE_WRITE);
        block_->mapped = true;
    }
    const bool msbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const bool opaque = layout.depth != 32;
    auto* pixels = static_cast<std::uint32_t*>(block_->address);
    makeQtPicture(pixels, w, h, msbFirst, opaque);
    auto* hold = new std::shared_ptr<void>(block_);
    QImage image(reinterpret_cast<uchar*>(pixels), w, h, static_cast<qsizetype>(w) * 4,
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied, &dropHold,
                 hold);
    if (image.isNull()) {
        dropHold(hold);
    }
    return image;
}

} // namespace platform
