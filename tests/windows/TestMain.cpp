// The Windows test programs' main. The tests run on a thread of their own, and the program
// ends only after the other threads have: Wine (8, x86) can end a process with a segmentation
// fault when it ends while a thread that it created is still starting up. GoogleTest starts
// such a thread at a thread's first skip or failure, to free that thread's values when it
// ends; a test on the main thread that skipped or failed at the end of a program raced the
// program's own end (about 1 run in 400 on 2 busy cores).
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "tests/windows/OtherThreads.h"

namespace {

// Longer than any test's own threads take to wind down; a thread still running then has long
// started, and the end no longer races it.
constexpr std::chrono::seconds kWindDown(10);

}  // namespace

int main(int argc, char** argv) {
    int status = 1;
    std::thread tests([&] {
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    });
    tests.join();
    if (const int left = ortavo::test::AwaitOtherThreads({}, kWindDown))
        std::fprintf(stderr, "%d thread(s) still running %lld s after the tests\n", left,
                     static_cast<long long>(kWindDown.count()));
    return status;
}
