// The simulated device on a real pty, seen from a plain termios client.

#include "tools/sim/ByteLog.h"
#include "tests/support/device/posix/PtyClient.h"
#include "tools/sim/SimDevice.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace ortavo::sim {
namespace {

using namespace std::chrono_literals;
using test::PtyClient;
using Clock = std::chrono::steady_clock;

// Drives a SimDevice through its pty with a PtyClient and checks the replies byte by byte. The
// fixture's Start makes the device and then a client on its slave path; Ask sends a command and
// reads a reply of a known size. The device handles commands while the test runs on, so a test
// that changes a mode or a reply first waits until the command before it has been counted. That a
// reply is missing is mostly shown by a further query, whose answer must then be the next bytes.
const std::string kBattery = " 8\r";
const std::string kFirmware = " 9\r";

// Builds the string byte by byte, so zero bytes stay in it; a literal without a length would end
// at the first one.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

class TempDir {
public:
    TempDir() {
        // An array and not a pointer to the literal: mkdtemp writes the chosen name over the X's.
        char name[] = "/tmp/ortavo-sim-test-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() {
        // The overload with an error code does not throw for a failed removal, which in a
        // destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// CPU time of all threads of the process, so the device's work is counted whichever thread does
// it, while time spent asleep adds nothing.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class SimDeviceTest : public testing::Test {
protected:
    void Start(SimOptions options = {}) {
        // The order matters: the client opens SlavePath, so the device must be started before it.
        // A test that sets something on the device before its start builds both by hand instead.
        device = std::make_unique<SimDevice>(std::move(options));
        device->Start();
        client = std::make_unique<PtyClient>(device->SlavePath());
    }

    std::string Ask(const std::string& command, std::size_t replySize) {
        client->Write(command);
        return client->Read(replySize);
    }

    // Members are destroyed in reverse order, so the client goes before the device whose pty it
    // has open.
    std::unique_ptr<SimDevice> device;
    std::unique_ptr<PtyClient> client;
};

// --- Replies ------------------------------------------------------------------------------

TEST_F(SimDeviceTest, AnswersTheBatteryWithTheRawValueLowByteFirst) {
    Start();
    const std::vector<std::pair<std::uint16_t, std::string>> cases = {
        {0, Bytes({0x00, 0x00})},     {512, Bytes({0x00, 0x02})}, {1023, Bytes({0xFF, 0x03})},
        {65535, Bytes({0xFF, 0xFF})}, {2, Bytes({0x02, 0x00})},
    };
    // 512 is 0x0200 and goes out as 00 02; 1023 is 0x03FF and goes out as FF 03. Both sides are
    // turned into hex so that a failure can be read.
    for (const auto& [raw, bytes] : cases) {
        device->SetBatteryRaw(raw);
        EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 2)), ByteLog::Hex(bytes)) << raw;
    }
    EXPECT_EQ(device->CommandCount(), cases.size());
}

TEST_F(SimDeviceTest, DefaultsToThreeVoltsAndFirmwareV12) {
    Start();
    EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 2)), "00 02");
    EXPECT_EQ(Ask(kFirmware, 6), "V1.2\r\n");
    EXPECT_EQ(device->Commands(), (std::vector{SimCommand::Battery, SimCommand::Firmware}));
    EXPECT_EQ(device->Received(), kBattery + kFirmware);
}

TEST_F(SimDeviceTest, FirmwareReplyMayBeAnyTextOrAnyBytes) {
    Start();
    device->SetFirmware("FW 7.01-beta");
    client->Write(kFirmware);
    EXPECT_EQ(client->ReadUntil("\r\n"), "FW 7.01-beta\r\n");
    device->SetFirmware("");
    EXPECT_EQ(Ask(kFirmware, 2), "\r\n");
    // A fragment without CR LF, then a whole line: the bytes come exactly as set.
    device->SetFirmwareReply("V1");
    client->Write(kFirmware);
    // The third command must have been answered with "V1" before the reply is changed, or it could
    // get the new bytes.
    ASSERT_TRUE(device->WaitForCommands(3, 2s));
    // The length of 5 keeps the leading zero byte. With the two bytes of "V1" the client then
    // reads 7.
    device->SetFirmwareReply(std::string("\x00.2\r\n", 5));
    EXPECT_EQ(ByteLog::Hex(Ask(kFirmware, 7)), "56 31 00 2E 32 0D 0A");
}

TEST_F(SimDeviceTest, FindsCommandsSplitAcrossWritesAndAfterJunk) {
    Start();
    client->Write(" ");
    // Waiting after each write makes the device read the bytes one at a time; without it the three
    // writes could arrive as one chunk and the split would not be tested.
    ASSERT_TRUE(device->WaitForReceived(1, 2s));
    client->Write("8");
    ASSERT_TRUE(device->WaitForReceived(2, 2s));
    client->Write("\r");
    EXPECT_EQ(ByteLog::Hex(client->Read(2)), "00 02");

    // The " 8" in here is followed by a space and not by CR, so it is no command. Only " 9\r" is
    // answered, and the count goes from 1 to 2.
    EXPECT_EQ(Ask(Bytes({0x00, 0xFF}) + "hello\r\n 8 9\r", 6), "V1.2\r\n");
    EXPECT_EQ(device->CommandCount(), 2u);
}

// --- Fault modes ----------------------------------------------------------------------------
// Whatever a mode leaves out is shown by a firmware query in normal mode afterwards: its
// reply must be the very next bytes the client gets.

struct FaultCase {
    const char* name;
    SimMode mode;
    std::string batteryReply;  // what the client gets for " 8\r" in the mode
};

class FaultModeTest : public SimDeviceTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultModeTest, BatteryReplyIsExactlyTheModesBytes) {
    SimOptions options;
    options.mode = GetParam().mode;
    // The extra bytes, the garbage and the delay are set for every case, so each mode also shows
    // that it leaves alone what belongs to another.
    options.extraBytes = "xyz";
    options.garbage = "JUNK";
    options.delay = 20ms;
    Start(options);
    client->Write(kBattery);
    // The command has to be taken in the tested mode before the switch to Normal. Split and Slow
    // may still be sending then; their bytes must nevertheless come ahead of the firmware reply.
    ASSERT_TRUE(device->WaitForCommands(1, 2s));
    device->SetMode(SimMode::Normal);
    client->Write(kFirmware);
    EXPECT_EQ(ByteLog::Hex(client->ReadUntil("V1.2\r\n")),
              ByteLog::Hex(GetParam().batteryReply + "V1.2\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultModeTest,
                         testing::Values(FaultCase{"Normal", SimMode::Normal, Bytes({0x00, 0x02})},
                                         FaultCase{"Silent", SimMode::Silent, ""},
                                         FaultCase{"OneByte", SimMode::OneByte, Bytes({0x00})},
                                         FaultCase{"Extra", SimMode::Extra,
                                                   Bytes({0x00, 0x02}) + "xyz"},
                                         FaultCase{"Split", SimMode::Split, Bytes({0x00, 0x02})},
                                         FaultCase{"Slow", SimMode::Slow, Bytes({0x00, 0x02})},
                                         FaultCase{"Garbage", SimMode::Garbage, "JUNK"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimDeviceTest, SilentModeAnswersNeitherQuery) {
    SimOptions options;
    options.mode = SimMode::Silent;
    Start(options);
    client->Write(kBattery + kFirmware);
    ASSERT_TRUE(device->WaitForCommands(2, 2s));
    device->SetMode(SimMode::Normal);
    EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 2)), "00 02");
}

TEST_F(SimDeviceTest, SplitModeWritesEveryByteOnItsOwnDelayApart) {
    TempDir dir;
    SimOptions options;
    options.mode = SimMode::Split;
    options.delay = 40ms;
    options.logPath = dir / "log";
    Start(options);
    const auto sent = Clock::now();
    client->Write(kFirmware);
    std::vector<Clock::duration> arrivals;
    std::string got;
    client->ReadChunks(6, [&](const std::string& chunk) {
        got += chunk;
        arrivals.push_back(Clock::now() - sent);
    });
    EXPECT_EQ(got, "V1.2\r\n");
    ASSERT_FALSE(arrivals.empty());
    // Six bytes have five gaps between them, so the last one cannot arrive before 5 * 40 = 200 ms.
    EXPECT_GE(arrivals.back(), 5 * 40ms);
    // Not six: a client that is scheduled late may read several bytes in one chunk. That each byte
    // was written alone is checked in the device's log instead.
    EXPECT_GT(arrivals.size(), 1u);
    // The device's own record: one write per byte.
    device->Stop();
    const std::string log = ReadFile(options.logPath);
    for (const char* line :
         {" tx 56\n", " tx 31\n", " tx 2E\n", " tx 32\n", " tx 0D\n", " tx 0A\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(SimDeviceTest, SlowModeRepliesOnlyAfterTheDelayAndKeepsOrder) {
    SimOptions options;
    options.mode = SimMode::Slow;
    options.delay = 150ms;
    Start(options);
    const auto sent = Clock::now();
    // Both commands go in one write. The 8 bytes read are the battery's 2 and the firmware's 6, in
    // the order asked.
    client->Write(kBattery + kFirmware);
    const std::string got = client->Read(8);
    const auto took = Clock::now() - sent;
    EXPECT_EQ(ByteLog::Hex(got), ByteLog::Hex(Bytes({0x00, 0x02}) + "V1.2\r\n"));
    EXPECT_GE(took, 150ms);
}

// A scripted reply counts from its own command even while an earlier one waits to go out,
// but never overtakes it.
TEST_F(SimDeviceTest, ScriptAnswersEachCommandInTurnInOrderAndLaterOnesNormally) {
    SimOptions options;
    options.mode = SimMode::Script;
    // Three entries: after 300 ms the bytes 11 11; at once the normal reply; no reply at all. The
    // second battery command is due at 0 ms but waits behind the first, so the client gets 11 11
    // 00 02.
    options.script = ParseScript("300:11 11; 0; -");
    Start(options);
    const auto sent = Clock::now();
    client->Write(kBattery + kBattery);
    EXPECT_EQ(ByteLog::Hex(client->Read(4)), ByteLog::Hex(Bytes({0x11, 0x11, 0x00, 0x02})));
    EXPECT_GE(Clock::now() - sent, 300ms);
    // The firmware command gets no reply: the next bytes are the normal battery reply.
    client->Write(kFirmware + kBattery);
    // Asks for a third byte that must not come: the read ends by its time limit with the 2 bytes
    // of the battery reply, so the firmware command was left unanswered.
    EXPECT_EQ(ByteLog::Hex(client->Read(3, 500ms)), ByteLog::Hex(Bytes({0x00, 0x02})));

    device->SetScript(ParseScript("0:AA"));
    // A new script starts at its first entry although the old one was used up, while the command
    // count runs on: 2 + 2 + 1 = 5.
    EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 1)), "AA");
    EXPECT_EQ(device->CommandCount(), 5u);
}

TEST_F(SimDeviceTest, RandomGarbageHasNoLineEnd) {
    SimOptions options;
    options.mode = SimMode::Garbage;
    Start(options);
    client->Write(kFirmware);
    ASSERT_TRUE(device->WaitForCommands(1, 2s));
    device->SetMode(SimMode::Normal);
    client->Write(kBattery);
    // No garbage text was set, so the device makes up kGarbageLength bytes. The battery reply 00
    // 02 behind them holds no CR or LF either, so the whole read can be searched.
    const std::string got = client->Read(SimOptions::kGarbageLength + 2);
    ASSERT_EQ(got.size(), SimOptions::kGarbageLength + 2);
    EXPECT_EQ(got.find_first_of("\r\n"), std::string::npos);
}

TEST_F(SimDeviceTest, FloodSendsEndlessBytesWithoutLineEndBoundedInRateUntilModeChanges) {
    SimOptions options;
    options.mode = SimMode::Flood;
    Start(options);
    const auto started = Clock::now();
    client->Write(kFirmware);
    const std::string flood = client->Read(2000, 5s);
    const auto took = Clock::now() - started;
    ASSERT_EQ(flood.size(), 2000u);
    EXPECT_EQ(flood.find_first_of("\r\n"), std::string::npos);
    // 64 bytes every 10 ms: 2000 bytes cannot come in less than 31 intervals.
    EXPECT_GE(took, 300ms);

    device->SetMode(SimMode::Normal);
    client->Write(kFirmware);
    // Flood bytes already in the pty come out first, so only the end of the text is checked. As
    // the flood has no line end, the first CR LF must be the firmware reply's.
    const std::string tail = client->ReadUntil("\r\n", 5s);
    ASSERT_TRUE(tail.ends_with("V1.2\r\n"));
    // Flood over: the next reply comes alone.
    EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 2)), "00 02");
}

// --- Hang-up --------------------------------------------------------------------------------

TEST_F(SimDeviceTest, HangsUpAtTheNthCommandWithoutAnsweringIt) {
    SimOptions options;
    options.hangUpAfter = 2;
    Start(options);
    EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 2)), "00 02");
    client->Write(kFirmware);
    EXPECT_TRUE(client->WaitForHangUp());
    EXPECT_TRUE(device->WaitForHangUp(2s));
    EXPECT_EQ(device->CommandCount(), 2u);
    // Nothing was sent before the line went down: the second command is counted but gets no
    // answer.
    EXPECT_EQ(client->Read(1, 100ms), "");
}

TEST_F(SimDeviceTest, HangUpClosesThePtyAndCallsBack) {
    device = std::make_unique<SimDevice>();
    std::atomic<int> calls = 0;
    // Set before the device starts, which is why this test does not use the fixture's Start. The
    // counter is atomic because the call may come from another thread.
    device->SetOnHangUp([&] { ++calls; });
    device->Start();
    client = std::make_unique<PtyClient>(device->SlavePath());
    device->HangUp();
    // No wait here: when HangUp returns, the state is already set and the callback has already
    // run.
    EXPECT_TRUE(device->HungUp());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(client->WaitForHangUp());
    EXPECT_THROW(device->Inject("x"), std::runtime_error);
    device->HangUp();  // nothing more to close
    EXPECT_EQ(calls, 1);
}

TEST_F(SimDeviceTest, StartAfterStopPlaysTheDevicePluggedInAgain) {
    TempDir dir;
    SimOptions options;
    options.linkPath = dir / "ttyOrtavo";
    options.logPath = dir / "log";
    options.hangUpAfter = 1;
    Start(options);
    client->Write(kBattery);
    ASSERT_TRUE(client->WaitForHangUp());
    client->Close();
    device->Stop();
    // symlink_status looks at the link itself. A plain exists would follow it and also say false
    // for a link left behind with its target gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(options.linkPath)));

    // Zero turns the hang-up off; with 1 still set, the second life would end at its first command
    // as well. The count starts again from 0 with each Start.
    device->SetHangUpAfter(0);
    device->Start();
    EXPECT_EQ(device->CommandCount(), 0u);
    PtyClient again(options.linkPath);
    again.Write(kBattery);
    EXPECT_EQ(ByteLog::Hex(again.Read(2)), "00 02");
    device->Stop();
    // One log across both lives: the first command, the hang-up, the second command.
    const std::regex life(".* rx 20 38 0D\n.* hangup\n.* rx 20 38 0D\n.* tx 00 02\n");
    // The dot does not match a line end, so the log must hold exactly these four lines: the first
    // command has no tx line, since the hang-up took the place of its answer.
    EXPECT_TRUE(std::regex_match(ReadFile(options.logPath), life)) << ReadFile(options.logPath);
}

// --- Clients coming and going ----------------------------------------------------------

TEST_F(SimDeviceTest, ClientsMayCloseAndReopenWithoutTheDeviceSpinning) {
    Start();
    EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 2)), "00 02");
    client->Close();
    ASSERT_TRUE(device->WaitForClientCloses(1, 2s));

    // With no client on the slave side, poll on a Linux pty master reports a hang-up at once each
    // time, so a loop that merely polled again would use up to the full 300 ms. The limit allows a
    // tenth of that.
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(300ms);  // idle on purpose: what does the device burn?
    const double spent = ProcessCpuMs() - before;
    EXPECT_LT(spent, 30.0) << "ms of CPU in 300 ms without a client";

    PtyClient again(device->SlavePath());
    again.Write(kFirmware);
    EXPECT_EQ(again.Read(6), "V1.2\r\n");
}

TEST_F(SimDeviceTest, AClientsExclusivityEndsWithItsLastClose) {
    Start();
    ASSERT_EQ(ioctl(client->Fd(), TIOCEXCL), 0);
    client->Close();
    ASSERT_TRUE(device->WaitForClientCloses(1, 2s));
    PtyClient again(device->SlavePath());  // root could open it anyway: ask the tty
    // TIOCGEXCL must write the answer here: -1 is neither of its values, so an untouched variable
    // cannot pass for "not exclusive".
    int exclusive = -1;
    ASSERT_EQ(ioctl(again.Fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST_F(SimDeviceTest, InjectedBytesComeAheadOfTheNextReply) {
    Start();
    device->Inject("stray");
    client->Write(kBattery);
    // 5 injected bytes and the 2 of the reply: stray bytes are neither dropped nor put after the
    // answer.
    EXPECT_EQ(ByteLog::Hex(client->Read(7)), ByteLog::Hex("stray" + Bytes({0x00, 0x02})));
}

// --- Log and link -------------------------------------------------------------------------

TEST_F(SimDeviceTest, LogsEveryChunkWithBothTimesDirectionAndHexBytes) {
    TempDir dir;
    SimOptions options;
    options.logPath = dir / "sim.log";
    Start(options);
    client->Write("ab");
    ASSERT_TRUE(device->WaitForReceived(2, 2s));
    EXPECT_EQ(ByteLog::Hex(Ask(kBattery, 2)), "00 02");
    device->Stop();

    const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z \d+\.\d{6} (rx|tx) ([0-9A-F]{2}( [0-9A-F]{2})*))");
    std::istringstream log(ReadFile(options.logPath));
    std::string rx;
    std::string tx;
    for (std::string text; std::getline(log, text);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        // Bytes are joined for each direction and lines are not counted, since one write may reach
        // the device in several chunks. The expected text holds however they were cut.
        std::string& bytes = match[1] == "rx" ? rx : tx;
        bytes += (bytes.empty() ? "" : " ") + match[2].str();
    }
    EXPECT_EQ(rx, "61 62 20 38 0D");
    EXPECT_EQ(tx, "00 02");
}

TEST_F(SimDeviceTest, LinkPointsToTheSlaveAndGoesAtStop) {
    TempDir dir;
    SimOptions options;
    options.linkPath = dir / "ttyOrtavo";
    // The old link leads nowhere, so a check that follows links would take the path for free and
    // then fail to create the new one; Start has to replace it.
    std::filesystem::create_symlink("/nonexistent/old", options.linkPath);  // a stale link
    Start(options);
    EXPECT_EQ(std::filesystem::read_symlink(options.linkPath), device->SlavePath());
    PtyClient viaLink(options.linkPath);
    viaLink.Write(kBattery);
    EXPECT_EQ(ByteLog::Hex(viaLink.Read(2)), "00 02");
    device->Stop();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(options.linkPath)));
}

TEST_F(SimDeviceTest, LinkNeverReplacesAFileThatIsNotALink) {
    TempDir dir;
    SimOptions options;
    options.linkPath = dir / "precious";
    { std::ofstream(options.linkPath) << "keep me"; }
    // A device of its own and not the fixture's: Start throws here, so there is no slave path for
    // a client to open. Stop must still return normally after the failed start.
    SimDevice failing(options);
    EXPECT_THROW(failing.Start(), std::runtime_error);
    EXPECT_EQ(ReadFile(options.linkPath), "keep me");
    failing.Stop();
}

}  // namespace
}  // namespace ortavo::sim
