#include "platform/HugePagesOff.h"
#include "platform/MovieWriter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/prctl.h>

namespace {

bool hugePagesOff() {
    return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
}

// The switch is per process: it is on while any holder lives, however they
// overlap, and comes back as it was after the last.
TEST(HugePagesOff, HoldsWhileAnyHolderLivesAndRestoresTheStateBefore) {
    for (const bool offBefore : {false, true}) {
        SCOPED_TRACE(offBefore ? "off before" : "on before");
        ASSERT_EQ(prctl(PR_SET_THP_DISABLE, offBefore ? 1 : 0, 0, 0, 0), 0);
        {
            auto first = std::make_unique<platform::HugePagesOff>();
            EXPECT_TRUE(hugePagesOff());
            std::optional<platform::HugePagesOff> second;
            second.emplace();
            // The first goes while the second still holds.
            first.reset();
            EXPECT_TRUE(hugePagesOff());
            second.reset();
            EXPECT_EQ(hugePagesOff(), offBefore);
            // A later holder starts over.
            platform::HugePagesOff again;
            EXPECT_TRUE(hugePagesOff());
        }
        EXPECT_EQ(hugePagesOff(), offBefore);
    }
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

// An open movie keeps its encoder's buffers out of huge pages until it is
// let go of.
TEST(HugePagesOff, AMovieWriterHoldsTheSwitchWhileItIsOpen) {
    ASSERT_FALSE(hugePagesOff());
    testsupport::TempDir dir;
    platform::MovieSettings settings;
    settings.path = dir.file(QStringLiteral("movie.mp4"));
    settings.size = QSize(320, 180);
    settings.frameRate = 30;
    settings.bitRate = 1'000'000;
    platform::MovieWriterResult opened = platform::openMovieWriter(settings);
    auto* movie = std::get_if<std::unique_ptr<platform::MovieWriter>>(&opened);
    ASSERT_TRUE(movie);
    EXPECT_TRUE(hugePagesOff());
    (*movie)->cancel();
    movie->reset();
    EXPECT_FALSE(hugePagesOff());
}

} // namespace
