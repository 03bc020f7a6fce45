// The Linux side of the data contract (PortData): what the wait for bytes leaves on the
// terminal.

#include "link/ComPort.h"

#include "tests/link/posix/PortOnPty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ortavo {
namespace {

using namespace std::chrono_literals;

// The wait polls: counted reads on the terminal (VMIN) would make the next read block.
TEST(Data, AWaitLeavesTheTerminalsVminAsTheOpeningSetIt) {
    test::PortOnPty open;
    open.pty.Write("1");
    EXPECT_FALSE(open.port.WaitForReceived(2, 300ms));
    std::thread device([&] {
        std::this_thread::sleep_for(200ms);  // the second byte comes late
        open.pty.Write("2");
    });
    EXPECT_TRUE(open.port.WaitForReceived(2, 5000ms));
    device.join();
    EXPECT_EQ(open.pty.SlaveTermios().c_cc[VMIN], 1) << "the wait changed the line's VMIN";
}

}  // namespace
}  // namespace ortavo
