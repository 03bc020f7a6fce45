// ./run's device step without a display: scripts/run-simulated with a stand-in for the program.
// While the run lasts the settings file names the simulator's registered link; afterwards the
// link is gone, so the program started alone fails to open the port instead of opening
// whatever terminal now has the simulator's old number.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"
#include "config/PortSettings.h"
#include "tests/support/TempFolder.h"
#include "registry/posix/VirtualPorts.h"

namespace {

using ortavo::test::ReadBytes;
using ortavo::test::TempFolder;
using ortavo::test::WriteBytes;

// Stands in for the program: while it runs, the port its settings file names must be a link
// of that name in the virtual ports folder (PORTS) to a live terminal; it notes that port and
// ends with the status it is given.
const char* const kProbe =
    "#!/bin/sh\n"
    "port=$(sed -n 's/^Port=//p' \"$0.INI\")\n"
    "[ -L \"$PORTS/$port\" ] && [ -c \"$PORTS/$port\" ] || exit 99\n"
    "printf '%s' \"$port\" > \"$0.seen\"\n"
    "exit \"$PROBE_STATUS\"\n";

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

class RunSimulated : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(probe_, kProbe);
        chmod(probe_.c_str(), 0755);
        WriteBytes(settings_, "[ComPort]\nPort=COM1\nBaudRate=9600\n");
    }

    // The exit status of run-simulated with the probe as the program.
    int Run(int probeStatus) const {
        const std::string command = "PROBE_STATUS=" + std::to_string(probeStatus) + " PORTS=" +
                                    Quoted(ortavo::VirtualPortsFolder().string()) + " " +
                                    Quoted(ORTAVO_RUN_SIMULATED) + " " + Quoted(ORTAVO_SIM) + " " +
                                    Quoted(ORTAVO_SET_PORT) + " " + Quoted(probe_) +
                                    " --volts 3.7 >/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string SettingsPort() const {
        const std::string text = ReadBytes(settings_);
        const auto start = text.find("Port=") + 5;
        return text.substr(start, text.find('\n', start) - start);
    }

    TempFolder folder_;
    std::string probe_ = folder_.File("probe");
    std::string settings_ = probe_ + ".INI";
};

TEST_F(RunSimulated, TheSettingsNameTheRegisteredLinkWhichEndsWithTheRun) {
    ASSERT_EQ(Run(0), 0);

    // By the link's name, as "Find COM-ports" and the setup dialog name it.
    const std::string port = SettingsPort();
    EXPECT_EQ(port, ReadBytes(probe_ + ".seen"));
    EXPECT_EQ(port.substr(0, 11), "ortavo-sim-");
    EXPECT_EQ(port.find('/'), std::string::npos);
    EXPECT_NE(ReadBytes(settings_).find("BaudRate=9600\n"), std::string::npos);

    struct stat st {};
    const std::string link = (ortavo::VirtualPortsFolder() / port).string();
    EXPECT_EQ(lstat(link.c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);

    // The next start of the program, as a user with a real device would do it.
    ortavo::THandOver handOver;
    ortavo::TComPort comPort(handOver);
    ortavo::LoadPortSettings(comPort, settings_);
    try {
        comPort.SetConnected(true);
        ADD_FAILURE() << "the port opened after the run";
    } catch (const ortavo::EComPort& error) {
        EXPECT_EQ(error.Message(), "Unable to open com port (Error: 2)");
    }
    EXPECT_FALSE(comPort.Connected());
}

TEST_F(RunSimulated, TheProgramsStatusIsTheRunsAndTheLinkGoesAllTheSame) {
    EXPECT_EQ(Run(7), 7);
    const std::string port = SettingsPort();
    EXPECT_EQ(port, ReadBytes(probe_ + ".seen"));
    struct stat st {};
    EXPECT_EQ(lstat((ortavo::VirtualPortsFolder() / port).c_str(), &st), -1);
}

}  // namespace
