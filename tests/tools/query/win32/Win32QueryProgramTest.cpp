// ortavo-query.exe as a script or a bench runs it under Wine: the port listing, both queries
// on a COM port with the simulated device behind it, a rack of a good and a silent device
// with its JUnit file, and the line for a port that is not there.

#include "tests/support/win32/WinePorts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ortavo::test {
namespace {

namespace fs = std::filesystem;

// The build's path of the program, a Linux path: Wine's drive Z: is the Linux root.
std::string QueryProgram() {
    std::string path = ORTAVO_QUERY_EXE;
    // Only a path from the Linux root is changed: /build/x.exe becomes Z:\build\x.exe. One that
    // already has a Windows form is returned as it is.
    if (path.starts_with("/")) {
        for (char& c : path)
            c = c == '/' ? '\\' : c;
        path = "Z:" + path;
    }
    return path;
}

// What one run left behind. If the program could not be started, exit stays 0 and both texts stay
// empty, but RunQuery has marked the test as failed by then.
struct TRun {
    DWORD exit = 0;
    std::string out;
    std::string err;
};

// Binary mode keeps the CR of each line end, so the tests can compare output with "\r\n" byte for
// byte. A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Wraps only and escapes nothing: an argument must hold no quote of its own and not end in a
// backslash, which would escape the closing quote when the started program splits its command
// line.
std::string Quoted(const std::string& arg) {
    return "\"" + arg + "\"";
}

// Runs the program with args, its output and error output in files, bounded in time.
TRun RunQuery(const std::vector<std::string>& args) {
    const fs::path folder = fs::temp_directory_path();
    const std::string tag =
        std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
    const fs::path outPath = folder / ("ortavo-query-out-" + tag);
    const fs::path errPath = folder / ("ortavo-query-err-" + tag);
    // The TRUE makes the two file handles inheritable. The child gets them only because
    // CreateProcessA is also told TRUE for inheriting; without either of the two its output would
    // not reach the files.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileA(outPath.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE err = CreateFileA(errPath.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = out;
    start.hStdError = err;
    // No application name is passed to CreateProcessA, so the program is taken from the start of
    // this line; the quotes keep a path with spaces in one piece. The call wants a writable
    // buffer, hence line.data().
    std::string line = Quoted(QueryProgram());
    for (const std::string& arg : args)
        line += " " + Quoted(arg);
    PROCESS_INFORMATION process{};
    TRun run;
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &start, &process);
    // The child has its own inherited handles by now. These must be closed on the failure path
    // too, and before the files are removed: they were opened without delete sharing, so
    // fs::remove would be refused while one is open.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        ADD_FAILURE() << "cannot start " << line << ": " << GetLastError();
        return run;
    }
    // A hung program costs at most a minute. ADD_FAILURE does not leave the function, so after a
    // timeout the handles are still closed and whatever was written is still read and the files
    // removed.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << line << " did not end within 60 s";
    }
    GetExitCodeProcess(process.hProcess, &run.exit);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.out = ReadBytes(outPath);
    run.err = ReadBytes(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// Splits at LF and drops a CR before it, so "a\r\nb\r\n" gives "a" and "b", with no empty line
// after the last line end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(Win32QueryProgram, PortsListsTheComPortsAsTheWindowFindsThem) {
    const ComOnDevice device;
    const TRun plain = RunQuery({"ports"});
    EXPECT_EQ(plain.exit, 0u) << plain.err;
    bool listed = false;
    for (const std::string& line : Lines(plain.out)) {
        // NAME, a tab and the device's name; the prefix has COM10 to COM29 only.
        EXPECT_EQ(line.rfind("COM", 0), 0u) << line;
        EXPECT_NE(line.find("\t\\Device\\"), std::string::npos) << line;
        // The tab belongs to the comparison: without it a port's name would also match a longer
        // name that begins with it.
        listed = listed || line.starts_with(device.Port() + "\t");
    }
    EXPECT_TRUE(listed) << plain.out;

    const TRun json = RunQuery({"ports", "--json"});
    EXPECT_EQ(json.exit, 0u) << json.err;
    for (const std::string& line : Lines(json.out)) {
        EXPECT_EQ(line.rfind("{\"name\": \"COM", 0), 0u) << line;
        // Wine has no device behind its COM ports: nothing is made up for them.
        EXPECT_EQ(line.find("\"kind\""), std::string::npos) << line;
    }
    // The checks in the loop above would pass on empty output. An equal count rules that out, as
    // the plain listing must hold at least the device's own line.
    EXPECT_EQ(Lines(json.out).size(), Lines(plain.out).size());
}

TEST(Win32QueryProgram, BothQueriesOnTheDevicesComPort) {
    const ComOnDevice device;
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"battery", "--port", device.Port()}, "3.00\r\n"},
        {{"firmware", "--port", device.Port()}, "V1.2\r\n"},
        // The device namespace's name of the same port.
        {{"firmware", "--port", "\\\\.\\" + device.Port()}, "V1.2\r\n"},
    };
    // Output and error output are compared whole: a script gets the value and one line end, and
    // not a word on the error output when the query succeeds.
    for (const auto& c : cases) {
        const TRun run = RunQuery(c.args);
        EXPECT_EQ(run.exit, 0u) << c.args.back() << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_EQ(run.err, "") << c.args.back();
    }
}

TEST(Win32QueryProgram, ARackOfAGoodAndASilentDeviceWithItsJUnitFile) {
    const ComOnDevice good;
    const ComOnDevice silent(512, "V1.2", ComOnDevice::Silent);
    const fs::path junit = fs::temp_directory_path() /
                           ("ortavo-rack-" + std::to_string(GetCurrentProcessId()) + ".xml");
    const TRun run = RunQuery(
        {"battery", "--port", good.Port(), "--port", silent.Port(), "--junit", junit.string()});
    // One silent device decides the exit code for the whole rack, yet the good device's row is
    // still printed: the port twice, then the command and the value.
    EXPECT_EQ(run.exit, 3u) << run.err;
    EXPECT_EQ(run.out, good.Port() + "\t" + good.Port() + "\tbattery\t3.00\r\n");
    EXPECT_EQ(run.err, "ortavo-query: " + silent.Port() +
                           ": The device did not answer the battery query.\r\n");
    const std::string xml = ReadBytes(junit);
    fs::remove(junit);
    EXPECT_NE(xml.find("<testsuite name=\"ortavo-query\" tests=\"2\" failures=\"1\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"" + good.Port() + "\" name=\"battery\""),
              std::string::npos)
        << xml;
    // The failure is searched for from here on, so one written under a test case before the silent
    // device's does not count. Together with failures="1" above, this ties the one failure to the
    // silent port.
    const std::size_t silentCase =
        xml.find("<testcase classname=\"" + silent.Port() + "\" name=\"battery\"");
    ASSERT_NE(silentCase, std::string::npos) << xml;
    EXPECT_NE(
        xml.find(
            "<failure message=\"The device did not answer the battery query.\" type=\"no-answer\">",
            silentCase),
        std::string::npos)
        << xml;
}

TEST(Win32QueryProgram, APortThatIsNotThereIsToldWithTheListingsCommand) {
    // COM9 lies outside the COM10 to COM29 that the prefix has, so the open fails with error 2,
    // file not found. Only the start and the closing hint of the message are compared; the words
    // between them are left open.
    const TRun run = RunQuery({"battery", "--port", "COM9"});
    EXPECT_EQ(run.exit, 4u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(
                  "ortavo-query: Unable to open com port (Error: 2): port COM9 (\\\\.\\COM9): ", 0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("; no such port; see `ortavo-query ports`.\r\n"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace ortavo::test
