#include "tools/sim/ByteLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace ortavo::sim {

ByteLog::~ByteLog() {
    Close();
}

namespace {

[[noreturn]] void ThrowNotRegular(const std::string& path) {
    throw std::runtime_error("cannot open log " + path + ": not a regular file");
}

[[noreturn]] void ThrowErrno(const std::string& path) {
    throw std::system_error(errno, std::generic_category(), "cannot open log " + path);
}

}  // namespace

// Only a regular file is a log: opening a FIFO for writing waits for a reader, and a reader
// that stalls would stall the device's every write, while the program waits with its end
// signals blocked. What the path names is looked at before the open, and the open itself
// cannot wait (O_NONBLOCK, which changes nothing on a regular file) should the path change
// in between.
void ByteLog::Open(const std::string& path, bool append) {
    Close();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ThrowNotRegular(path);
    }
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        ThrowErrno(path);
    }
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    file_ = regular ? ::fdopen(fd, append ? "a" : "w") : nullptr;
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        if (!regular) {
            ThrowNotRegular(path);
        }
        ThrowErrno(path);
    }
}

void ByteLog::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void ByteLog::Write(std::string_view direction, std::string_view bytes) {
    if (file_ == nullptr) {
        return;
    }
    timespec real{};
    timespec mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    tm utc{};
    gmtime_r(&real.tv_sec, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::fprintf(file_, "%s.%06ldZ %lld.%06ld %.*s%s%s\n", stamp, real.tv_nsec / 1000,
                 static_cast<long long>(mono.tv_sec), mono.tv_nsec / 1000,
                 static_cast<int>(direction.size()), direction.data(), bytes.empty() ? "" : " ",
                 Hex(bytes).c_str());
    std::fflush(file_);
}

std::string ByteLog::Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0F];
    }
    return text;
}

}  // namespace ortavo::sim
