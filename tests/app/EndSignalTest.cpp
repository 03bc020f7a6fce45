// The window program ended from outside: Ctrl+C in the terminal that started it (SIGINT),
// Ctrl+\ (SIGQUIT), a kill (SIGTERM), the terminal or the session closed (SIGHUP), and every
// other signal whose default action ends a process. It ends as "Exit" does, with 128 + the
// signal's number, and a login line that it had open is left exactly as it was. And the
// program started without standard descriptors, which /dev/null takes before anything else.
//
// The program is the built ortavo-check itself, on the offscreen platform, copied into a
// folder of its own beside a settings file that names the test's terminal; a generic Qt
// plugin of this folder presses "Get battery voltage" once the window is up, and the test
// plays the device.

#include "link/DeviceQueries.h"
#include "tests/support/posix/LoginLine.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace ortavo {
namespace {

// Start, query and end together take well under a second; sanitizer builds on a loaded
// machine take longer.
constexpr int kBoundMs = 30000;

// The environment with name set to value.
std::vector<std::string> With(std::vector<std::string> env, const std::string& name,
                              const std::string& value) {
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
    env.push_back(name + "=" + value);
    return env;
}

// The program started as from a terminal, with one signal ignored (SIGHUP when nohup starts
// it); 0 ignores none. Without standard descriptors when standardClosed holds, as
// `ortavo-check <&- >&- 2>&-` starts it.
class WindowProgram {
public:
    WindowProgram(const test::TempFolder& folder, const std::string& port, int ignoredAtStart,
                  bool standardClosed = false) {
        const std::string program = folder.File("ortavo-check");
        std::filesystem::copy_file(ORTAVO_CHECK, program);
        test::WriteBytes(folder.File("ortavo-check.INI"), "[ComPort]\r\nPort=" + port + "\r\n");
        Start(program, ignoredAtStart, standardClosed);
    }
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;
    ~WindowProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (pidFd_ >= 0)
            close(pidFd_);
    }

    void Signal(int signal) { ASSERT_EQ(kill(pid_, signal), 0) << std::strerror(errno); }

    // What the program's descriptor fd is open on, as /proc tells it.
    std::string DescriptorTarget(int fd) const {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd), error);
        return error ? "closed" : target.string();
    }

    // The wait status once the program has ended; -1 when it is still running after kBoundMs.
    int WaitForEnd() {
        pollfd ended{pidFd_, POLLIN, 0};
        if (poll(&ended, 1, kBoundMs) != 1)
            return -1;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return status;
    }

private:
    void Start(const std::string& program, int ignoredAtStart, bool standardClosed) {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry)
            env.emplace_back(*entry);
        env = With(env, "QT_QPA_PLATFORM", "offscreen");
        env = With(env, "QT_PLUGIN_PATH", ORTAVO_TEST_PLUGINS);
        env = With(env, "QT_QPA_GENERIC_PLUGINS", "ortavo-press:btnGetBattery");
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

        pid_ = fork();
        ASSERT_GE(pid_, 0) << std::strerror(errno);
        if (pid_ == 0) {
            if (ignoredAtStart != 0)
                signal(ignoredAtStart, SIG_IGN);
            if (standardClosed)
                for (const int fd : {0, 1, 2})
                    close(fd);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        pidFd_ = pidfd_open(pid_, 0);
        ASSERT_GE(pidFd_, 0) << std::strerror(errno);
    }

    pid_t pid_ = -1;
    int pidFd_ = -1;
};

std::string Described(int status) {
    if (status == -1)
        return "still running";
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

struct EndCase {
    std::string name;
    std::vector<int> signals;  // sent once the battery command has come (and been answered)
    bool answered;
    int ignoredAtStart;
    int status;
};

// Each signal alone whose default action ends a process and that does not tell of a fault
// of the process itself (a segmentation fault, an abort).
const std::vector<EndCase> kAlone = [] {
    std::vector<EndCase> ends;
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                             SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                             SIGRTMIN, SIGRTMIN + 1, SIGRTMAX})
        ends.push_back({sigabbrev_np(signal) != nullptr ? sigabbrev_np(signal)
                                                        : "RT" + std::to_string(signal),
                        {signal}, true, 0, 128 + signal});
    return ends;
}();

const EndCase kEnds[] = {
    // The query waits for its time-out and fails: the signal is taken in its message box.
    {"a kill during a query that goes unanswered", {SIGTERM}, false, 0, 143},
    {"Ctrl+\\ during a query that goes unanswered", {SIGQUIT}, false, 0, 131},
    // Only the first counts; the others neither change the status nor hold the end up.
    {"Ctrl+C twice and a kill", {SIGINT, SIGINT, SIGTERM}, true, 0, 130},
    // Started by nohup: the hang-up is ignored, and a kill still ends the run.
    {"a hang-up ignored at start, then a kill", {SIGHUP, SIGTERM}, true, SIGHUP, 143},
    {"Ctrl+\\ ignored at start, then an alarm", {SIGQUIT, SIGALRM}, true, SIGQUIT, 142},
};

TEST(WindowEndSignals, EndAsExitWithTheSignalsStatusAndGiveTheLineBack) {
    std::vector<EndCase> cases = kAlone;
    cases.insert(cases.end(), std::begin(kEnds), std::end(kEnds));
    for (const EndCase& end : cases) {
        SCOPED_TRACE(end.name);
        test::PtyPair pty;
        pty.SetSlaveTermios(test::LoginLine(pty.SlaveTermios()));
        const termios found = pty.SlaveTermios();
        test::TempFolder folder;
        WindowProgram program(folder, pty.Path(), end.ignoredAtStart);
        if (HasFatalFailure())
            return;

        ASSERT_EQ(pty.Read(3, kBoundMs), kBatteryCommand) << "no battery query came";
        // The port has set the line for the device before it sent the command.
        EXPECT_EQ(pty.SlaveTermios().c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(pty.SlaveSpeed(), 115200);
        if (end.answered)
            pty.Write(std::string("\x00\x02", 2));
        for (const int signal : end.signals)
            program.Signal(signal);

        const int status = program.WaitForEnd();
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == end.status)
            << Described(status) << ", not exit status " << end.status;
        test::ExpectSameLine(found, pty.SlaveTermios());
    }
}

// Started without standard descriptors: none of the program's own files (Qt's wake-ups, the
// signal descriptor, the port) may take their numbers, where they would get its warnings.
TEST(WindowStart, StandardDescriptorsClosedAtStartAreTakenByDevNull) {
    test::PtyPair pty;
    test::TempFolder folder;
    WindowProgram program(folder, pty.Path(), 0, true);
    if (HasFatalFailure())
        return;

    const std::string command = pty.Read(3, kBoundMs);
    ASSERT_EQ(command, kBatteryCommand) << "no battery query came";
    for (const int fd : {0, 1, 2})
        EXPECT_EQ(program.DescriptorTarget(fd), "/dev/null") << "descriptor " << fd;
    pty.Write(std::string("\x00\x02", 2));
    program.Signal(SIGTERM);

    const int status = program.WaitForEnd();
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 143)
        << Described(status) << ", not exit status 143";
    EXPECT_EQ(pty.Read(64, 0), "") << "more than the command went out on the line";
}

}  // namespace
}  // namespace ortavo
