#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"
#include "tests/support/posix/HeldDescriptors.h"
#include "tests/link/posix/PortOnPty.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/port/TestLinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ortavo {
namespace {

using test::CpuWhileIdleMs;
using test::ExpectCode;
using test::HeldDescriptors;
using test::PtyPair;
using test::RecordingLink;
using test::WakeCounter;

// What a hung-up pseudo-terminal gives each operation, a device plugged in again under the
// same name, and a command's reply held from its write; the rest of the event thread's rules
// are in the contract (PortEventThread, PortHangUp).
class EventThread : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(pty.Path());
        port.Open();
    }

    PtyPair pty;
    WakeCounter waker;
    THandOver handOver{&waker};
    RecordingLink link;
    TComPort port{handOver};
};

// The command that meets the hang-up reports it; the hand-over then closes the port, so that
// the next opening opens the device again instead of every command failing on the old one.
TEST_F(EventThread, AHangUpIsHandedOverOnceAndClosesThePort) {
    // The port is named by a link, as udev names an adapter, so that it can be unplugged and
    // plugged in again under the same name.
    char folder[] = "/tmp/ortavo-hangup-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/port";
    ASSERT_EQ(symlink(pty.Path().c_str(), name.c_str()), 0);
    port.Close();
    port.SetPort(name);
    port.Open();
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    pty.CloseMaster();
    ASSERT_TRUE(waker.WaitBeyond(wakes));

    char buffer[4];
    ExpectCode([&] { port.WriteText("x"); }, CE_WriteFailed, EIO);
    ExpectCode([&] { port.ReceivedCount(); }, CE_ClearComFailed, EIO);
    ExpectCode([&] { port.ReadBytes(buffer, 4); }, CE_ReadFailed, EIO);
    ExpectCode([&] { port.PurgeBuffers(true, true); }, CE_PurgeFailed, EIO);
    ExpectCode([&] { port.WaitForReceived(1, std::chrono::milliseconds(1000)); }, CE_ClearComFailed, EIO);
    EXPECT_TRUE(port.Connected()) << "closed before the hand-over";

    EXPECT_EQ(handOver.Drain(), 1);
    EXPECT_FALSE(port.Connected());
    const std::exception_ptr failure = port.EventThreadFailure();
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_ClearComFailed);
        EXPECT_EQ(e.WinCode(), EIO);
    }

    const double cpu = CpuWhileIdleMs(300);
    EXPECT_LT(cpu, 30) << "a hung-up line must not make the event thread spin";
    EXPECT_EQ(waker.Wakes(), wakes + 1);
    std::printf("CPU while hung up for 300 ms: %.2f ms\n", cpu);

    ExpectCode([&] { port.WriteText("x"); }, CEPortNotOpen, -1);
    port.Close();
    // Not back yet: the opening names the real problem.
    ASSERT_EQ(unlink(name.c_str()), 0);
    ExpectCode([&] { port.Open(); }, CE_OpenFailed, ENOENT);
    EXPECT_FALSE(port.Connected());

    PtyPair back;
    ASSERT_EQ(symlink(back.Path().c_str(), name.c_str()), 0);
    port.Open();
    EXPECT_EQ(port.WriteText("ok"), 2);
    EXPECT_EQ(back.Read(2), "ok");
    port.Close();
    unlink(name.c_str());
    rmdir(folder);
}

// A command's reply is the command's, whether it comes before the port's thread is asleep
// in its wait or after, so it is never handed over; bytes behind it come with the answer
// when they came with the reply, and reach the link when they came after its read. (Which
// of the two a reply at once meets is the machine's to decide; InputWatchTest plays both in
// order. Windows gives the reply no such hold: there the contract's Ask rule is all.)
TEST_F(EventThread, ACommandsReplyIsNeverHandedOverAndWhatComesBehindItIs) {
    port.RegisterLink(&link);
    const struct {
        const char* name;
        const char* sent;
        bool duringWait;  // sent once the wait has begun, else at once after the command
    } cases[] = {
        {"reply at once", "AB", false},
        {"reply and more at once", "ABmore", false},
        {"reply and more during the wait", "ABmore", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.chunks.clear();
        const int wakes = waker.Wakes();
        std::thread device([&] {
            EXPECT_EQ(pty.Read(3), " 8\r");
            if (c.duringWait)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it begin
            pty.Write(c.sent);
        });
        char reply[2] = {0, 0};
        const TAnswer answer = port.Ask(" 8\r", reply, 2, std::chrono::milliseconds(5000));
        device.join();
        ASSERT_EQ(answer.Got, 2);
        EXPECT_EQ(std::string(reply, 2), "AB");
        const std::string rest = std::string(c.sent).substr(2);
        ASSERT_EQ(rest.substr(0, answer.Trailing.size()), answer.Trailing);
        EXPECT_EQ(answer.Behind, static_cast<int>(answer.Trailing.size()));
        const std::string handed = rest.substr(answer.Trailing.size());
        if (handed.empty()) {
            EXPECT_FALSE(waker.WaitBeyond(wakes, 200)) << "the reply was handed over";
            continue;
        }
        ASSERT_TRUE(waker.WaitBeyond(wakes)) << "what came behind the reply was not handed over";
        EXPECT_EQ(handOver.Drain(), 1);
        EXPECT_EQ(link.All(), handed);
    }
}

// Numbered records, so that a lost, doubled or misplaced piece shows where it went.
std::string Records(std::size_t bytes) {
    std::string stream;
    for (std::size_t n = 0; stream.size() < bytes; ++n) {
        char record[16];
        std::snprintf(record, sizeof record, "%07zu ", n);
        stream += record;
    }
    stream.resize(bytes);
    return stream;
}

// A pseudo-terminal's line discipline holds 4 KiB and the terminal queues more behind it; the
// hand-over takes that too, not only what could be counted when it ran.
TEST_F(EventThread, BytesQueuedBehindTheReadableOnesComeInTheSameHandOver) {
    port.RegisterLink(&link);
    const std::string bytes = Records(8000);
    pty.Write(bytes);
    ASSERT_TRUE(waker.WaitBeyond(0));
    EXPECT_EQ(handOver.Drain(), 1);
    ASSERT_EQ(link.chunks.size(), 1u);
    EXPECT_EQ(link.chunks[0].size(), bytes.size());
    EXPECT_TRUE(link.All() == bytes);
}

// A stream far beyond what one hand-over takes, written as fast as the terminal accepts it:
// every byte reaches the link once and in order.
TEST_F(EventThread, AStreamBeyondWhatOneHandOverTakesArrivesWholeAndInOrder) {
    port.RegisterLink(&link);
    const std::string stream = Records(2u << 20);
    std::thread device([&] { pty.Write(stream); });
    const auto all = [&] {
        std::size_t size = 0;
        for (const auto& chunk : link.chunks)
            size += chunk.size();
        return size >= stream.size();
    };
    EXPECT_TRUE(handOver.DrainUntil(all, std::chrono::milliseconds(60000)));
    device.join();
    // Whatever else comes would be a byte twice.
    handOver.DrainUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(link.All() == stream) << "the link got " << link.All().size() << " bytes";
}

// A hang-up while a command's reply is held for the main thread's wait ends that wait, and
// the event thread still hands it over, so that the port closes itself as after any other
// hang-up: the arrival may have woken only the main thread's wait.
TEST_F(EventThread, AHangUpDuringACommandsHeldWaitIsStillHandedOver) {
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    std::thread unplug([&] {
        EXPECT_EQ(pty.Read(3), " 8\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the wait begin
        pty.CloseMaster();
    });
    char reply[2] = {0, 0};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(port.Ask(" 8\r", reply, 2, std::chrono::milliseconds(20000)), EComPort);
    unplug.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(waker.WaitBeyond(wakes)) << "the event thread did not hear of the hang-up";
    EXPECT_EQ(handOver.Drain(), 1);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(link.All(), "");
}

// The hand-over that reports a hang-up lets the terminal go, whoever runs it: a descriptor
// held on an unplugged USB adapter keeps its tty number taken, so that the adapter plugged
// back in before the next opening would come back under another name.
TEST(HangUp, TheHandOverThatReportsItClosesTheTerminal) {
    const struct {
        const char* name;
        std::function<void(THandOver&, TComPort&)> run;
    } cases[] = {
        {"the main thread's loop", [](THandOver& h, TComPort&) { EXPECT_EQ(h.Drain(), 1); }},
        {"a closing, which waits for the event thread", [](THandOver&, TComPort& p) { p.Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        WakeCounter waker;
        THandOver handOver{&waker};
        TComPort port{handOver};
        const int own = HeldDescriptors(pty.Path());  // the pair's own slave
        port.SetPort(pty.Path());
        port.Open();
        ASSERT_EQ(HeldDescriptors(pty.Path()), own + 1);
        const int wakes = waker.Wakes();
        pty.CloseMaster();
        ASSERT_TRUE(waker.WaitBeyond(wakes)) << "the hang-up was not handed over";
        c.run(handOver, port);
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(HeldDescriptors(pty.Path()), own) << "the hung-up terminal is still open";
        EXPECT_NE(port.EventThreadFailure(), nullptr);
        port.Close();
    }
}

// The main thread blocked in a wait of its own must hear of the hang-up too, not sleep out
// its whole limit.
TEST(HangUp, EndsAWaitThatIsUnderWay) {
    const std::string flood(4 << 20, 'x');
    const struct {
        const char* name;
        std::function<void(TComPort&)> wait;
        int code;
    } cases[] = {
        {"waiting for bytes", [](TComPort& p) { p.WaitForReceived(2, std::chrono::milliseconds(20000)); }, CE_ClearComFailed},
        {"writing more than the device takes", [&](TComPort& p) { p.WriteText(flood); },
         CE_WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PortOnPty open;
        PtyPair& pty = open.pty;
        TComPort& port = open.port;
        std::thread unplug([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the wait begin
            pty.CloseMaster();
        });
        const auto start = std::chrono::steady_clock::now();
        ExpectCode([&] { c.wait(port); }, c.code, EIO);
        unplug.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        port.Close();
    }
}

}  // namespace
}  // namespace ortavo
