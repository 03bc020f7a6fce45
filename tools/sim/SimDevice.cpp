/*
 * Plays the device on the master side of a pty. Start opens the pty, log and link and then
 * launches one worker thread, whose poll loop reads client bytes, turns them into commands, plans
 * the replies and queues them by due time until they are written. Other threads change options and
 * read counters under mu_, and reach the worker through flags and a wake pipe. writeMu_ covers the
 * log, writes to the master and its closing, because Inject writes from its caller's thread. After
 * a hang-up the worker lives on, waiting for Stop.
 */
#include "tools/sim/SimDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace ortavo::sim {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Resetting to -1 makes a second call harmless, and poll skips negative descriptors.
void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Gives an empty string when path is missing or not a link. readlink adds no terminating zero, so
// the length comes from its result.
std::string ReadLink(const std::string& path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// The longest that Inject waits for room in a full pty.
constexpr auto kInjectBound = std::chrono::milliseconds{1000};
// The longest that HangUp waits for the worker, including the time spent in the onHangUp callback.
constexpr auto kHangUpBound = std::chrono::seconds{10};

}  // namespace

SimDevice::SimDevice(SimOptions options) : options_(std::move(options)) {}

SimDevice::~SimDevice() {
    Stop();
}

// --- Start and stop ---------------------------------------------------------------------------

void SimDevice::Start() {
    {
        std::lock_guard lock(mu_);
        // A device that has hung up still counts as running; Stop must be called before it can
        // start again.
        if (running_) {
            throw std::logic_error("SimDevice already started");
        }
        received_.clear();
        commands_.clear();
        commandsSeen_ = 0;
        scriptNext_ = 0;
        clientCloses_ = 0;
        hungUp_ = false;
        stopRequested_ = false;
        hangUpRequested_ = false;
    }
    // The worker uses these without a lock; they can be reset here because no worker exists yet.
    scanner_.Reset();
    queue_.clear();
    writeBlocked_ = false;
    flooding_ = false;
    try {
        OpenPty();
        const SimOptions options = Options();
        if (!options.logPath.empty()) {
            // A device plugged in again goes on with the log of its earlier life.
            log_.Open(options.logPath, logStarted_);
            logStarted_ = true;
        }
        // Made last, so that a failure of the pty or the log leaves an existing link untouched.
        MakeLink();
    } catch (...) {
        // Whatever was opened before the failure sits in the members, and CloseAll skips those
        // still at -1.
        CloseAll();
        throw;
    }
    {
        std::lock_guard lock(mu_);
        running_ = true;
    }
    worker_ = std::thread([this] { Run(); });
}

void SimDevice::OpenPty() {
    masterFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd_ < 0) {
        ThrowErrno("posix_openpt");
    }
    // The slave cannot be opened until the master is unlocked.
    if (grantpt(masterFd_) != 0 || unlockpt(masterFd_) != 0) {
        ThrowErrno("grantpt/unlockpt");
    }
    char name[128];
    if (ptsname_r(masterFd_, name, sizeof name) != 0) {
        ThrowErrno("ptsname_r");
    }
    // Writes must never block the worker: a client that stops reading fills the pty.
    const int flags = fcntl(masterFd_, F_GETFL);
    if (flags < 0 || fcntl(masterFd_, F_SETFL, flags | O_NONBLOCK) != 0) {
        ThrowErrno("fcntl O_NONBLOCK");
    }
    // Held open so that the pty survives its clients; without it the master reports a
    // hang-up whenever no client has the port open.
    slaveFd_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd_ < 0) {
        ThrowErrno(std::string("open ") + name);
    }
    // A fresh pty echoes and works line by line, which would send replies straight back
    // to the device; start raw, as a serial line is.
    termios tio{};
    if (tcgetattr(slaveFd_, &tio) != 0) {
        ThrowErrno("tcgetattr");
    }
    cfmakeraw(&tio);
    // CLOCAL ignores modem control lines, which a pty lacks, and CREAD enables receiving.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(slaveFd_, TCSANOW, &tio) != 0) {
        ThrowErrno("tcsetattr");
    }
    int pipeFds[2];
    // Both ends are non-blocking: Wake must not stall on a full pipe, and Run drains the pipe
    // until a read fails.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ThrowErrno("pipe2");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    closes_.Start(name);
    std::lock_guard lock(mu_);
    slavePath_ = name;
}

void SimDevice::MakeLink() {
    const SimOptions options = Options();
    const std::string& path = options.linkPath;
    if (path.empty()) {
        return;
    }
    struct stat st {};
    // lstat looks at the link itself, so a dangling link counts as a link and may be replaced,
    // while a regular file or folder is refused.
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        throw std::runtime_error(path + " exists and is not a symbolic link");
    }
    // A link of a run that did not end cleanly is replaced in one step.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    // A leftover of the same name would make symlink fail with EEXIST.
    unlink(temporary.c_str());
    if (symlink(SlavePath().c_str(), temporary.c_str()) != 0) {
        ThrowErrno("symlink " + temporary);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "rename to " + path);
    }
    // Set only after success, so RemoveLink does not act on a link that this device failed to
    // make.
    linkMade_ = path;
}

void SimDevice::RemoveLink() {
    // Another device may have taken the name over since; leave its link alone.
    if (!linkMade_.empty() && ReadLink(linkMade_) == SlavePath()) {
        unlink(linkMade_.c_str());
    }
    linkMade_.clear();
}

// May be called repeatedly, and before Start. It must not run on the worker thread, and so not
// from the onHangUp callback, because a thread cannot join itself.
void SimDevice::Stop() {
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mu_);
            stopRequested_ = true;
        }
        Wake();
        worker_.join();
    }
    // Only after the join, because the worker polls and uses these descriptors without a lock.
    CloseAll();
}

void SimDevice::CloseAll() {
    RemoveLink();
    // Stopped before slaveFd_ is closed, so that the device's own close is not taken for a
    // client's.
    closes_.Stop();
    {
        // Waits for an Inject in progress on another thread, so that the descriptor is not closed
        // under its write.
        std::lock_guard lock(writeMu_);
        CloseFd(masterFd_);
        log_.Close();
    }
    CloseFd(slaveFd_);
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    std::lock_guard lock(mu_);
    running_ = false;
    // Releases a HangUp that is waiting, since its condition also ends when running_ turns false.
    // The WaitFor methods do not look at running_ and go on to their timeout.
    changed_.notify_all();
}

void SimDevice::Wake() {
    const char byte = 1;
    // A full pipe already wakes the worker.
    [[maybe_unused]] const ssize_t n = write(wakeWrite_, &byte, 1);
}

// --- State ------------------------------------------------------------------------------------

std::string SimDevice::SlavePath() const {
    std::lock_guard lock(mu_);
    return slavePath_;
}

std::size_t SimDevice::CommandCount() const {
    std::lock_guard lock(mu_);
    return commands_.size();
}

std::vector<SimCommand> SimDevice::Commands() const {
    std::lock_guard lock(mu_);
    return commands_;
}

std::string SimDevice::Received() const {
    std::lock_guard lock(mu_);
    return received_;
}

bool SimDevice::HungUp() const {
    std::lock_guard lock(mu_);
    return hungUp_;
}

std::size_t SimDevice::ClientCloses() const {
    std::lock_guard lock(mu_);
    return clientCloses_;
}

bool SimDevice::WaitForClientCloses(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    // The count runs from the last Start, so the call returns at once when enough closes have
    // already happened. The other WaitFor methods work the same way and return false on timeout.
    return changed_.wait_for(lock, timeout, [&] { return clientCloses_ >= count; });
}

bool SimDevice::WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
}

bool SimDevice::WaitForReceived(std::size_t byteCount, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= byteCount; });
}

bool SimDevice::WaitForHangUp(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return hungUp_; });
}

// Returns a copy, so the worker can plan a reply without holding mu_ while other threads change
// the options.
SimOptions SimDevice::Options() const {
    std::lock_guard lock(mu_);
    return options_;
}

void SimDevice::SetBatteryRaw(std::uint16_t raw) {
    std::lock_guard lock(mu_);
    options_.batteryRaw = raw;
}

void SimDevice::SetFirmware(std::string_view text) {
    SetFirmwareReply(FirmwareLine(text));
}

void SimDevice::SetFirmwareReply(std::string_view bytes) {
    std::lock_guard lock(mu_);
    options_.firmwareReply = bytes;
}

void SimDevice::SetMode(SimMode mode) {
    std::lock_guard lock(mu_);
    options_.mode = mode;
}

void SimDevice::SetDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mu_);
    options_.delay = delay;
}

void SimDevice::SetExtraBytes(std::string_view bytes) {
    std::lock_guard lock(mu_);
    options_.extraBytes = bytes;
}

void SimDevice::SetHangUpAfter(unsigned commands) {
    std::lock_guard lock(mu_);
    options_.hangUpAfter = commands;
}

void SimDevice::SetScript(SimScript script) {
    std::lock_guard lock(mu_);
    options_.script = std::move(script);
    options_.mode = SimMode::Script;
    // The new script begins at its first reply, however many commands came before.
    scriptNext_ = 0;
}

void SimDevice::SetOnHangUp(std::function<void()> onHangUp) {
    std::lock_guard lock(mu_);
    onHangUp_ = std::move(onHangUp);
}

// --- Acting from other threads ------------------------------------------------------------

void SimDevice::Inject(std::string_view bytes) {
    // Held for the whole call, waits included, so the worker's writes cannot fall between these
    // bytes; its reads may also stall meanwhile, at the log. The bytes bypass the queue and can
    // overtake replies that are not yet due. If the call raises, some bytes may already have been
    // sent and logged.
    std::lock_guard lock(writeMu_);
    if (masterFd_ < 0) {
        throw std::runtime_error("SimDevice::Inject: the device is not running");
    }
    const auto deadline = Clock::now() + kInjectBound;
    while (!bytes.empty()) {
        const ssize_t n = write(masterFd_, bytes.data(), bytes.size());
        if (n > 0) {
            log_.Write("tx", bytes.substr(0, static_cast<std::size_t>(n)));
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            ThrowErrno("SimDevice::Inject: write");
        }
        // The deadline covers the whole call, so each round waits only for what is left of it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd out{masterFd_, POLLOUT, 0};
        if (left.count() <= 0 || poll(&out, 1, static_cast<int>(left.count())) == 0) {
            throw std::runtime_error("SimDevice::Inject: the pty stays full");
        }
    }
}

// Asks the worker to hang up and waits for it, because the worker alone closes the master in
// mid-run. Returns at once when the device is stopped or already hung up. Called from the onHangUp
// callback, it would wait for its own thread until the bound expires.
void SimDevice::HangUp() {
    std::unique_lock lock(mu_);
    if (!running_ || hungUp_) {
        return;
    }
    hangUpRequested_ = true;
    lock.unlock();
    Wake();
    lock.lock();
    if (!changed_.wait_for(lock, kHangUpBound, [&] { return hungUp_ || !running_; })) {
        throw std::runtime_error("SimDevice::HangUp: the worker does not answer");
    }
}

// --- The worker ---------------------------------------------------------------------------

void SimDevice::Run() {
    for (;;) {
        // Rebuilt on each pass because a hang-up turns descriptors to -1, which poll ignores; then
        // only the wake pipe is left. POLLOUT is requested only while a write is blocked, since a
        // writable master would otherwise end every wait at once.
        pollfd fds[3] = {
            {wakeRead_, POLLIN, 0},
            {masterFd_, static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0)), 0},
            {closes_.Fd(), POLLIN, 0},
        };
        if (poll(fds, 3, NextTimeoutMs()) < 0 && errno != EINTR) {
            DoHangUp();  // cannot wait any more; do not spin
        }
        if (fds[0].revents != 0) {
            char drain[64];
            // Drained before the flags are read: a request made after the drain leaves a new byte
            // in the pipe and wakes the next pass.
            while (read(wakeRead_, drain, sizeof drain) > 0) {
            }
            bool hangUp = false;
            {
                std::lock_guard lock(mu_);
                if (stopRequested_) {
                    return;
                }
                hangUp = hangUpRequested_;
                hangUpRequested_ = false;
            }
            if (hangUp) {
                DoHangUp();
            }
        }
        // masterFd_ is tested again because the hang-up just above may have closed it since the
        // poll.
        if (fds[1].fd >= 0 && masterFd_ >= 0) {
            if ((fds[1].revents & POLLOUT) != 0) {
                writeBlocked_ = false;
            }
            // Input comes before the hang-up flags, so bytes that arrived ahead of a hang-up are
            // still read.
            if ((fds[1].revents & POLLIN) != 0) {
                ReadMaster();
            } else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                DoHangUp();
            }
        }
        // The entry may be out of date after a hang-up in this same pass; ReadEvents then reads
        // nothing and returns false.
        if (fds[2].fd >= 0 && (fds[2].revents & POLLIN) != 0) {
            WatchClients();
        }
        FlushDue();
        FloodTick();
    }
}

void SimDevice::WatchClients() {
    // A pty forgets a client's TIOCEXCL only when its master closes; a serial port forgets
    // it at its last close, so that the next open works. Play the serial port. While a
    // non-root client holds the port exclusively nobody else can open it, so a close is its
    // own (root ignores TIOCEXCL anyway).
    if (!closes_.ReadEvents()) {
        return;
    }
    if (slaveFd_ >= 0) {
        // The exclusive flag belongs to the terminal and not to a descriptor, so it can be cleared
        // through the device's own slave.
        ioctl(slaveFd_, TIOCNXCL);
    }
    {
        std::lock_guard lock(mu_);
        // Adds one for each batch of events, so several closes taken together count once and the
        // total is a lower bound.
        ++clientCloses_;
    }
    changed_.notify_all();
}

int SimDevice::NextTimeoutMs() const {
    if (masterFd_ < 0) {
        return -1;
    }
    std::optional<Clock::time_point> next;
    // A blocked queue is left out: its front is already due, and the resulting zero timeout would
    // make the loop spin until the client reads. POLLOUT ends that wait instead.
    if (!queue_.empty() && !writeBlocked_) {
        next = queue_.front().due;
    }
    if (flooding_ && (!next || nextFlood_ < *next)) {
        next = nextFlood_;
    }
    if (!next) {
        return -1;
    }
    // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the time came. An overdue
    // entry gives 0; a wait beyond 60 seconds is cut short and computed again on the next pass.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::clamp<long long>(wait.count(), 0, 60'000));
}

void SimDevice::ReadMaster() {
    char buffer[4096];
    // Anything beyond 4096 bytes stays in the pty, and the next poll reports it again.
    const ssize_t n = read(masterFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        DoHangUp();  // EIO: the pty is gone
        return;
    }
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    {
        std::lock_guard lock(writeMu_);
        log_.Write("rx", chunk);
    }
    const std::vector<SimCommand> commands = scanner_.Feed(chunk);
    {
        std::lock_guard lock(mu_);
        received_ += chunk;
    }
    changed_.notify_all();
    for (const SimCommand command : commands) {
        if (masterFd_ < 0) {
            break;  // hung up: the rest of the chunk goes nowhere
        }
        HandleCommand(command);
    }
}

void SimDevice::HandleCommand(SimCommand command) {
    SimOptions options;
    bool hangUp = false;
    std::optional<ScriptedReply> scripted;
    {
        std::lock_guard lock(mu_);
        ++commandsSeen_;
        // Tests for equality: with a limit of 3, two commands are answered and the third hangs up.
        // A limit set after the count has passed it has no effect until the next Start.
        hangUp = options_.hangUpAfter != 0 && commandsSeen_ == options_.hangUpAfter;
        options = options_;
        if (options_.mode == SimMode::Script && scriptNext_ < options_.script.size()) {
            // Once the script is used up, scripted stays empty and PlanReply answers instead.
            scripted = options_.script[scriptNext_++];
        }
    }
    // Counted before anything is sent, so that a client that has seen the reply (or the
    // hang-up) finds the command counted.
    const ReplyPlan plan = hangUp     ? ReplyPlan{}
                           : scripted ? PlanScripted(*scripted, NormalReply(command, options))
                                      : PlanReply(command, options, Garbage(options));
    Record(command);
    if (hangUp) {
        DoHangUp();
    } else {
        Schedule(plan);
        // Sends what is due now instead of waiting for the end of the pass: a later command in the
        // same chunk may hang up, which empties the queue.
        FlushDue();
    }
}

std::string SimDevice::Garbage(const SimOptions& options) {
    if (options.mode != SimMode::Garbage) {
        return {};
    }
    // Bytes that were set explicitly win over random ones, even when they are empty.
    if (options.garbage) {
        return *options.garbage;
    }
    // Random junk, but never CR or LF, so it cannot complete a line by chance.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string junk;
    while (junk.size() < SimOptions::kGarbageLength) {
        const int value = byte(random_);
        if (value != '\r' && value != '\n') {
            junk += static_cast<char>(value);
        }
    }
    return junk;
}

void SimDevice::Schedule(const ReplyPlan& plan) {
    const auto now = Clock::now();
    // Each chunk's delay counts from the chunk before it. Say it is 100 ms and the last queued
    // chunk is due at 500. A plan not timed from its command, with delays of 100 and 100, goes out
    // at 600 and 700. One timed from its command, with delays of 300 and 300, aims at 400 and 700;
    // the first is held back to 500 and the second stays at 700.
    auto at = queue_.empty() || plan.fromCommand ? now : std::max(now, queue_.back().due);
    for (const ReplyChunk& chunk : plan.chunks) {
        at += chunk.after;
        // A reply never overtakes the one before it.
        const auto due = queue_.empty() ? at : std::max(at, queue_.back().due);
        queue_.push_back({due, chunk.bytes});
    }
    if (plan.startFlood && !flooding_) {
        flooding_ = true;
        nextFlood_ = now;
        std::lock_guard lock(writeMu_);
        // One entry marks the start of the flood; the flood's own bytes are not logged.
        log_.Write("flood", {});
    }
}

void SimDevice::FlushDue() {
    const auto now = Clock::now();
    while (masterFd_ >= 0 && !writeBlocked_ && !queue_.empty() && queue_.front().due <= now) {
        std::string& bytes = queue_.front().bytes;
        const std::size_t sent = WriteSome(bytes, true);
        if (sent == bytes.size()) {
            queue_.pop_front();
        } else {
            // The unsent rest stays at the front, so the order holds, and nothing more is sent
            // from the queue until poll reports room.
            bytes.erase(0, sent);
            writeBlocked_ = true;
        }
    }
}

void SimDevice::FloodTick() {
    if (!flooding_ || masterFd_ < 0) {
        return;
    }
    const SimOptions options = Options();
    // Changing the mode ends the flood at its next tick; after that only a new plan with
    // startFlood begins one.
    if (options.mode != SimMode::Flood) {
        flooding_ = false;
        return;
    }
    const auto now = Clock::now();
    if (now < nextFlood_) {
        return;
    }
    // What does not fit is dropped, as a device that keeps talking to a full line would.
    WriteSome(FloodBytes(options.floodChunk, floodPhase_), false);
    // Keeps a steady beat without catching up in a burst. With an interval of 10 ms, a tick due at
    // 100 and handled at 103 sets the next to 110; handled at 135, it sets 135 and the missed
    // ticks are dropped.
    nextFlood_ = std::max(nextFlood_ + options.floodInterval, now);
}

// Returns how many bytes the pty accepted, which may be fewer than given. Only those are logged,
// so the log shows what really crossed the line.
std::size_t SimDevice::WriteSome(std::string_view bytes, bool log) {
    std::lock_guard lock(writeMu_);
    std::size_t sent = 0;
    while (masterFd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = write(masterFd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EAGAIN: full; anything else shows up as a hang-up at the next poll
        }
    }
    if (log && sent > 0) {
        log_.Write("tx", bytes.substr(0, sent));
    }
    return sent;
}

void SimDevice::DoHangUp() {
    {
        std::lock_guard lock(writeMu_);
        // Makes a second hang-up do nothing, so the callback runs once per Start at most.
        if (masterFd_ < 0) {
            return;
        }
        log_.Write("hangup", {});
        // Closing the master is what clients see as the hang-up.
        CloseFd(masterFd_);
    }
    closes_.Stop();
    CloseFd(slaveFd_);
    // Replies still waiting are lost, as with a device that is unplugged.
    queue_.clear();
    flooding_ = false;
    std::function<void()> onHangUp;
    {
        std::lock_guard lock(mu_);
        // Copied so that it runs without mu_ held; a callback that reads the state or changes an
        // option takes that lock itself and would otherwise deadlock.
        onHangUp = onHangUp_;
    }
    // Before hungUp_ is published: HangUp() returns only after the call.
    if (onHangUp) {
        onHangUp();
    }
    {
        std::lock_guard lock(mu_);
        hungUp_ = true;
    }
    changed_.notify_all();
}

void SimDevice::Record(SimCommand command) {
    {
        std::lock_guard lock(mu_);
        commands_.push_back(command);
    }
    changed_.notify_all();
}

}  // namespace ortavo::sim
