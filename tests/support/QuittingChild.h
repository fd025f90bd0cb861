#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace testsupport {

// Runs `quit` in a child process of its own, started afresh, and expects
// its checks (EXPECT_… and ASSERT_… inside it) to hold there. For a test
// that begins the program's quit: that stops background work for good
// (platform::WorkerPools), and the later cases of the suite, which share
// this process, must not run with the quit begun. What failed in the child
// is told in the failure.
inline void expectInQuittingChild(const std::function<void()>& quit) {
    // A fork of a process with threads may inherit a lock held by one of
    // them: the child runs the program again up to this test instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The parent shows the child's standard error alone.
            testing::TestPartResultArray failures;
            {
                const testing::ScopedFakeTestPartResultReporter intercepted(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
                quit();
            }
            for (int i = 0; i < failures.size(); ++i) {
                const testing::TestPartResult& failure = failures.GetTestPartResult(i);
                std::fprintf(stderr, "%s:%d: %s\n",
                             failure.file_name() != nullptr ? failure.file_name() : "?",
                             failure.line_number(), failure.message());
            }
            std::exit(failures.size() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "the checks above failed in the child process";
}

} // namespace testsupport
