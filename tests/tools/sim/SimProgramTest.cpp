// The ortavo-sim program as a script runs it: first output line, link, replies, signals,
// exit codes.

#include "tests/support/device/posix/PtyClient.h"
#include "registry/posix/VirtualPorts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Starts the built simulator as a child process, talks to it through its pseudo-terminal and
// judges it by its output, links and exit code. SimProcess owns the child, both pipes and the
// pidfd. A test that talks to the device first reads the port line, which tells it the device is
// ready, then opens the port or link with PtyClient. Tests that end with a signal check the exit
// code through Wait, then that the link is gone. The child inherits environ, so a runtime folder
// set by the fixture must be in place before the child starts.
extern char** environ;

namespace ortavo::sim {
namespace {

using namespace std::chrono_literals;
using test::PtyClient;
namespace fs = std::filesystem;

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char byte : bytes) {
        // Where char is signed, 0xFF would be -1 and the shift would give a negative index into
        // kDigits.
        const auto value = static_cast<unsigned char>(byte);
        text += text.empty() ? "" : " ";
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0F];
    }
    return text;
}

// The program in a child process, its output on pipes, its end waited for through a pidfd.
// The signals in ignoredAtStart it inherits ignored, as from nohup or a script's background
// job.
class SimProcess {
public:
    // Takes args by value because posix_spawn wants writable char pointers, which are borrowed
    // from these strings until the call returns.
    explicit SimProcess(std::vector<std::string> args, const std::vector<int>& ignoredAtStart = {}) {
        // The path must go in before the pointers are collected, since inserting moves the
        // strings.
        args.insert(args.begin(), ORTAVO_SIM_PATH);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int out[2];
        int err[2];
        // Close-on-exec keeps the original pipe ends out of the child. The copies that dup2 makes
        // on its stdout and stderr do not carry the flag, so they stay open there.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        // An ignored signal stays ignored across exec, while a handler is reset to the default. So
        // the test process itself ignores the signals for the length of the spawn and then puts
        // its own actions back from kept, index by index.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        std::vector<struct sigaction> kept(ignoredAtStart.size());
        for (std::size_t i = 0; i < ignoredAtStart.size(); ++i) {
            sigaction(ignoredAtStart[i], &ignore, &kept[i]);
        }
        // The error comes back as the result, not in errno. It is held until the signal actions
        // are restored and the write ends closed, and is thrown after that.
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        for (std::size_t i = 0; i < ignoredAtStart.size(); ++i) {
            sigaction(ignoredAtStart[i], &kept[i], nullptr);
        }
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held a write end, Drain would see no end of file even after the child
        // had ended.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (failed != 0) {
            throw std::runtime_error("posix_spawn " + args[0]);
        }
        // The ended child stays a zombie until Wait reaps it, so its pid cannot pass to another
        // process before this call.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    // A test that stops early still leaves no process behind: an empty status_ means the child is
    // not yet reaped, so it gets SIGKILL, which cannot be caught or ignored, and Wait collects it.
    ~SimProcess() {
        if (!status_) {
            kill(pid_, SIGKILL);
            Wait(5s);
        }
        close(out_);
        close(err_);
        close(pidfd_);
    }

    // The first line of standard output, without its newline; nullopt if none in time.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 5s) {
        // Reading byte by byte leaves what follows the newline in the pipe, so a second call
        // returns the second line. The deadline covers the whole line, not one byte.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            pollfd p{out_, POLLIN, 0};
            // Rounding up keeps the last part of a millisecond: with 0.4 ms left poll gets 1,
            // where rounding down would give 0 and end the wait early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            char c = 0;
            // A timeout, a poll error and the end of the output all end here, and a line begun
            // without its newline is dropped.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
                read(out_, &c, 1) != 1) {
                return std::nullopt;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
    }

    void Signal(int number) { kill(pid_, number); }
    pid_t Pid() const { return pid_; }

    // The exit code, or nullopt if it has not ended within timeout (or died of a signal).
    std::optional<int> Wait(std::chrono::milliseconds timeout = 5s) {
        // A child can be reaped once, so the status is kept and later calls answer from it.
        if (!status_) {
            // waitpid has no timeout; the pidfd becomes readable when the process ends, so poll
            // supplies one.
            pollfd p{pidfd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
                return std::nullopt;
            }
            int status = 0;
            waitpid(pid_, &status, 0);
            status_ = status;
        }
        // After death by a signal status_ is set although the result is nullopt, so the destructor
        // does not kill a pid that is already reaped.
        if (!WIFEXITED(*status_)) {
            return std::nullopt;
        }
        return WEXITSTATUS(*status_);
    }

    // Everything on a stream once the program has ended.
    std::string Stdout() { return Drain(out_); }
    std::string Stderr() { return Drain(err_); }

private:
    // Blocks until the child's end of the pipe is closed, and takes what it returns out of the
    // pipe. Callers Wait first, so the output has to fit into the pipe's buffer or the child would
    // hang while writing.
    static std::string Drain(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
};

class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/ortavo-sim-program-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool LinkExists(const std::string& path) {
    // symlink_status looks at the link itself. Plain exists would follow it and miss a link left
    // dangling after its terminal is gone.
    return fs::exists(fs::symlink_status(path));
}

// Every signal whose default action ends a process, but for those that tell of a fault of the
// process itself (SIGSEGV, SIGABRT, ...) and SIGPIPE, which the simulator ignores.
std::vector<int> EndSignals() {
    // The lowest two and the highest number stand for the real-time range. SIGKILL is absent
    // because no process can handle it.
    return {SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,      SIGTERM,  SIGSTKFLT, SIGXCPU,
            SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
}

std::string SignalName(int signal) {
    // The abbreviation lacks the SIG prefix (HUP for SIGHUP) and is null for real-time signals, so
    // signal 34 becomes RT34, which is still valid in a test name.
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? name : "RT" + std::to_string(signal);
}

bool Answers(const std::string& port) {
    PtyClient client(port);
    client.Write(" 8\r");
    // 00 02 is the default raw value 512 (0x0200), low byte first; a simulator started with
    // another battery value would count as not answering.
    return Hex(client.Read(2)) == "00 02";
}

class SimProgramSignal : public testing::TestWithParam<int> {};

TEST_P(SimProgramSignal, PrintsThePortAnswersThroughTheLinkAndEndsCleanly) {
    TempDir dir;
    const std::string link = dir / "ttyOrtavo";
    const std::string logPath = dir / "sim.log";
    // 5.994140625 V is raw 1023, 0x03FF, hence the reply FF 03 below.
    SimProcess sim({"--link", link, "--volts", "5.994140625", "--fw", "V2.0b", "--log", logPath});
    const std::optional<std::string> port = sim.ReadLine();
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->starts_with("/dev/pts/")) << *port;
    EXPECT_EQ(sim.ReadLine(), link);
    EXPECT_EQ(fs::read_symlink(link), *port);

    {
        PtyClient client(link);
        client.Write(" 8\r");
        EXPECT_EQ(Hex(client.Read(2)), "FF 03");
        client.Write(" 9\r");
        EXPECT_EQ(client.ReadUntil("\r\n"), "V2.0b\r\n");
    }
    sim.Signal(GetParam());
    // The simulator has to catch the signal and exit by itself, with 143 for SIGTERM; were it
    // killed by the signal, Wait would give nullopt.
    EXPECT_EQ(sim.Wait(), 128 + GetParam());
    EXPECT_FALSE(LinkExists(link));
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(" rx 20 38 0D"), std::string::npos) << text.str();
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgramSignal, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(SimProgram, DefaultDeviceIsReadyBeforeItPrintsItsPort) {
    SimProcess sim({});
    const std::optional<std::string> port = sim.ReadLine();
    ASSERT_TRUE(port);
    PtyClient client(*port);
    client.Write(" 8\r");
    EXPECT_EQ(Hex(client.Read(2)), "00 02");
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 128 + SIGTERM);
}

TEST(SimProgram, HangsUpAtTheNthCommandAndExits) {
    TempDir dir;
    const std::string link = dir / "ttyOrtavo";
    // The first command still gets its reply; the second brings the hang-up and a normal exit with
    // 0.
    SimProcess sim({"--link", link, "--hangup-after", "2"});
    ASSERT_TRUE(sim.ReadLine());
    PtyClient client(link);
    client.Write(" 9\r");
    EXPECT_EQ(client.ReadUntil("\r\n"), "V1.2\r\n");
    client.Write(" 8\r");
    EXPECT_TRUE(client.WaitForHangUp());
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(LinkExists(link));
}

TEST(SimProgram, BadCommandLineExitsWithTwoAndSaysWhy) {
    // In order: an unknown option, a value above 65535, a missing value, an unknown mode, and two
    // pairs of options that exclude each other.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--raw", "70000"},
        {"--mode"},
        {"--mode", "noisy"},
        {"--raw", "1", "--volts", "2"},
        {"--register", "--link", "/tmp/ttyOrtavo"},
    };
    for (const auto& args : cases) {
        SimProcess sim(args);
        EXPECT_EQ(sim.Wait(), 2) << args[0];
        // Nothing may reach standard output on failure, as a script would take its first line for
        // the port.
        EXPECT_EQ(sim.Stdout(), "") << args[0];
        EXPECT_TRUE(sim.Stderr().starts_with("ortavo-sim: ")) << args[0];
    }
}

TEST(SimProgram, HelpPrintsUsageAndExitsWithZero) {
    SimProcess sim({"--help"});
    EXPECT_EQ(sim.Wait(), 0);
    const std::string out = sim.Stdout();
    EXPECT_TRUE(out.starts_with("Usage: ortavo-sim")) << out;
    for (const char* mode :
         {"normal", "silent", "one-byte", "extra", "split", "garbage", "flood", "slow"}) {
        EXPECT_NE(out.find(mode), std::string::npos) << mode;
    }
}

TEST(SimProgram, RefusesToReplaceAFileThatIsNotALink) {
    TempDir dir;
    const std::string path = dir / "precious";
    { std::ofstream(path) << "keep me"; }
    SimProcess sim({"--link", path});
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_EQ(sim.Stdout(), "");
    EXPECT_NE(sim.Stderr().find("not a symbolic link"), std::string::npos);
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

// A FIFO without a reader used to hold the program in its open, with its end signals
// blocked, so that only SIGKILL ended it; anything but a regular file is refused at once.
TEST(SimProgram, RefusesALogThatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder";
    fs::create_directory(folder);
    const std::string toFifo = dir / "to-fifo";
    fs::create_symlink(fifo, toFifo);
    // The third path shows that a link is judged by its target, while the message names the path
    // as it was given.
    for (const std::string& log : {fifo, folder, toFifo}) {
        SimProcess sim({"--log", log});
        EXPECT_EQ(sim.Wait(), 1) << log;
        EXPECT_EQ(sim.Stdout(), "") << log;
        EXPECT_EQ(sim.Stderr(), "ortavo-sim: cannot open log " + log + ": not a regular file\n");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// --register under a runtime folder of the test's own.
class SimProgramRegister : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (const char* old = getenv("XDG_RUNTIME_DIR")) {
            oldRuntime_ = old;
        }
        setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset before is unset again, which is not the same as leaving it
        // empty.
        if (oldRuntime_) {
            setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    fs::path Runtime() const { return fs::path(runtime_ / "runtime"); }
    fs::path Ports() const { return Runtime() / "ortavo-check" / "ports"; }
    // SetUp only names this folder, so each test that needs it creates it before starting the
    // simulator.
    void MakeRuntime() const { fs::create_directory(Runtime()); }

private:
    TempDir runtime_;
    std::optional<std::string> oldRuntime_;
};

TEST_P(SimProgramRegister, ListsTheTerminalAsAVirtualPortUntilItEnds) {
    MakeRuntime();
    SimProcess sim({"--register"});
    const std::optional<std::string> port = sim.ReadLine();
    ASSERT_TRUE(port);
    const fs::path link = Ports() / ("ortavo-sim-" + std::to_string(sim.Pid()));
    EXPECT_EQ(sim.ReadLine(), link.string());  // for a script, which need not know the folder
    EXPECT_EQ(fs::read_symlink(link), *port);
    // The test made only the runtime folder, so the simulator created both of these and must have
    // given them mode 0700.
    EXPECT_EQ(fs::status(Ports()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(Ports().parent_path()).permissions(), fs::perms::owner_all);

    const std::vector<TPortEntry> listed = ListVirtualPorts(Ports());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "virtual port");
    // The entry holds the link's file name, not its full path.
    EXPECT_EQ(listed[0].port, link.filename().string());
    EXPECT_TRUE(Answers(link.string()));
    // A signal left to its default action would end the process with the link left behind,
    // listed as a port that nothing plays.
    sim.Signal(GetParam());
    EXPECT_EQ(sim.Wait(), 128 + GetParam());
    EXPECT_FALSE(LinkExists(link));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgramRegister, testing::ValuesIn(EndSignals()),
                         [](const auto& info) { return SignalName(info.param); });

struct KeptOnCase {
    const char* name;
    std::vector<int> ignoredAtStart;
    // Must be a signal the simulator ignores, from ignoredAtStart or by itself, or the case would
    // end it early.
    int sent;
};

// A signal that the simulator was started with ignored, and SIGPIPE, which it ignores itself,
// leave it playing; a later SIGTERM still ends it and takes its link away.
TEST_F(SimProgramRegister, PlaysOnThroughTheSignalsItIgnores) {
    const KeptOnCase cases[] = {
        {"nohup's hang-up", {SIGHUP}, SIGHUP},
        {"Ctrl+C in a script's background job", {SIGINT, SIGQUIT}, SIGINT},
        {"Ctrl+\\ in a script's background job", {SIGINT, SIGQUIT}, SIGQUIT},
        {"a broken pipe", {}, SIGPIPE},
    };
    MakeRuntime();
    for (const KeptOnCase& kept : cases) {
        SCOPED_TRACE(kept.name);
        SimProcess sim({"--register"}, kept.ignoredAtStart);
        ASSERT_TRUE(sim.ReadLine());
        const std::optional<std::string> link = sim.ReadLine();
        ASSERT_TRUE(link);
        sim.Signal(kept.sent);
        EXPECT_TRUE(Answers(*link));
        // Had the first signal been taken, its lower number would be read first.
        sim.Signal(SIGTERM);
        // 143 shows that SIGTERM ended it; a hang-up taken earlier would have given 129.
        EXPECT_EQ(sim.Wait(), 128 + SIGTERM);
        EXPECT_FALSE(LinkExists(*link));
    }
}

TEST_F(SimProgramRegister, RefusesAPortsFolderOthersMayWriteInto) {
    MakeRuntime();
    fs::create_directories(Ports());
    // Set separately because the umask may withhold the write bits when the folder is created.
    fs::permissions(Ports(), fs::perms::all);
    SimProcess sim({"--register"});
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_EQ(sim.Stdout(), "");
    EXPECT_NE(sim.Stderr().find("not a private folder"), std::string::npos) << sim.Stderr();
    EXPECT_TRUE(fs::is_empty(Ports()));
}

}  // namespace
}  // namespace ortavo::sim
