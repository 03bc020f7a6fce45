// Waiting for a port on Windows: the system registers an arriving port in SERIALCOMM, and the
// wait is woken by the registry's notification, not by polling. The test plays the system in
// a key of its own (the prefix's SERIALCOMM is every test's), as a driver writes its value.
// And the slots of a run told apart by the device their names lead to.

#include "tools/query/win32/PortArrival.h"
#include "tools/query/QueryOptions.h"
#include "tools/query/win32/RunStop.h"
#include "tools/query/win32/SlotDevice.h"
#include "tests/support/port/Timing.h"
#include "tests/support/win32/WinePorts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace ortavo::query {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A SERIALCOMM of the test's own, below HKCU\Software; it and its parent are gone at the end.
class TSerialComm {
public:
    TSerialComm() {
        key_.root = HKEY_CURRENT_USER;
        key_.parent = "Software\\OrtavoTest-" + std::to_string(GetCurrentProcessId()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RegDeleteTreeA(HKEY_CURRENT_USER, key_.parent.c_str());
        HKEY parent = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_.parent.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &parent, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(parent);
    }
    TSerialComm(const TSerialComm&) = delete;
    TSerialComm& operator=(const TSerialComm&) = delete;
    ~TSerialComm() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.parent.c_str()); }

    const TSerialCommKey& Key() const { return key_; }

    // As a serial driver registers its device; the key is made with the first port.
    void Arrive(const std::string& port) { Set(key_.Path(), "\\Device\\" + port, port); }
    // A change in the key's parent that is not the key.
    void Elsewhere() { Set(key_.parent + "\\OTHER", "x", "y"); }

private:
    static void Set(const std::string& path, const std::string& value, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, value.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    TSerialCommKey key_;
};

// The key there with other ports, or not there before the first port: either way the port's
// value ends the wait as soon as it is written, and only it does.
TEST(Win32PortArrival, APortRegisteredWhileTheWaitRunsEndsItAtOnce) {
    for (const bool keyThere : {true, false}) {
        TSerialComm serialComm;
        if (keyThere)
            serialComm.Arrive("ORTAVO1");
        ASSERT_FALSE(PortIsThere("ORTAVO2", serialComm.Key()));
        std::thread driver([&] {
            std::this_thread::sleep_for(100ms);  // the wait is under way by then, or soon
            serialComm.Elsewhere();
            serialComm.Arrive("ORTAVO3");
            std::this_thread::sleep_for(100ms);
            serialComm.Arrive("ORTAVO2");
        });
        const auto start = Clock::now();
        const TArrival arrival = WaitForPort("ORTAVO2", start + 30s, kNoStop, serialComm.Key());
        const auto waited = Clock::now() - start;
        driver.join();
        EXPECT_EQ(arrival, TArrival::Present) << keyThere;
        EXPECT_GE(waited, 200ms) << keyThere;
        EXPECT_LT(waited, 10s) << keyThere;
        // In the device namespace and in other letters it is the same port.
        EXPECT_TRUE(PortIsThere("\\\\.\\ortavo2", serialComm.Key()));
    }
}

TEST(Win32PortArrival, ThePortThereAtTheCallIsPresentWhateverTheStopSays) {
    TSerialComm serialComm;
    serialComm.Arrive("ORTAVO1");
    TStop stop;
    stop.Raise();
    EXPECT_EQ(WaitForPort("ORTAVO1", Clock::now() + 30s, stop.Handle(), serialComm.Key()),
              TArrival::Present);
    // A port with a device object behind its DOS name is there, listed or not.
    const ortavo::test::ComOnPty com;
    EXPECT_EQ(WaitForPort(com.Port(), Clock::now() + 30s, stop.Handle(), serialComm.Key()),
              TArrival::Present);
}

TEST(Win32PortArrival, TheStopEndsTheWait) {
    TSerialComm serialComm;
    TStop stop;
    std::thread main([&] {
        std::this_thread::sleep_for(100ms);
        stop.Raise();
    });
    const auto start = Clock::now();
    EXPECT_EQ(WaitForPort("ORTAVO1", start + 30s, stop.Handle(), serialComm.Key()),
              TArrival::Stopped);
    EXPECT_LT(Clock::now() - start, 10s);
    main.join();
}

// With nothing changing the wait sleeps through to its deadline, and costs no CPU meanwhile.
TEST(Win32PortArrival, WithoutTheRegistrationTheDeadlineEndsTheWait) {
    TSerialComm serialComm;
    serialComm.Arrive("ORTAVO1");
    const auto start = Clock::now();
    const double cpuBefore = ortavo::test::ProcessCpuMs();
    EXPECT_EQ(WaitForPort("ORTAVO2", start + 700ms, kNoStop, serialComm.Key()), TArrival::TimedOut);
    const double cpu = ortavo::test::ProcessCpuMs() - cpuBefore;
    EXPECT_GE(Clock::now() - start, 700ms);
    // A wait that polled would take a good part of its time.
    EXPECT_LT(cpu, 300.0);
}

TSlot SlotOn(const std::string& name, const std::string& port) {
    TSlot slot;
    slot.Name = name;
    slot.Settings.Port = port;
    return slot;
}

std::string Refusal(const std::vector<TSlot>& slots) {
    try {
        CheckDistinctDevices(slots);
    } catch (const EUsage& error) {
        return error.what();
    }
    return "accepted";
}

TEST(Win32SlotDevice, TwoNamesOfOneDeviceAreRefused) {
    const ortavo::test::ComOnPty a;
    const ortavo::test::ComOnPty b;
    std::string lower = a.Port();
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const struct {
        std::vector<TSlot> slots;
        std::string refusal;
    } cases[] = {
        {{SlotOn("x", a.Port()), SlotOn("y", b.Port())}, "accepted"},
        {{SlotOn("x", a.Port()), SlotOn("y", lower)},
         "the slots 'x' and 'y' name the same device (" + lower + ")"},
        {{SlotOn("x", a.Port()), SlotOn("y", b.Port()), SlotOn("z", "\\\\.\\" + a.Port())},
         "the slots 'x' and 'z' name the same device (" + a.Port() + ")"},
        // Ports that are not there are told by their names.
        {{SlotOn("x", "ORTAVONONE1"), SlotOn("y", "ortavonone1")},
         "the slots 'x' and 'y' name the same device (ortavonone1)"},
        {{SlotOn("x", "ORTAVONONE1"), SlotOn("y", "ORTAVONONE2")}, "accepted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.slots), c.refusal);
}

}  // namespace
}  // namespace ortavo::query
