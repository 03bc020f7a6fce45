#include "ByteLog.h"

#include <cerrno>
#include <ctime>
#include <system_error>

namespace ortavo::sim {

ByteLog::~ByteLog() {
    Close();
}

void ByteLog::Open(const std::string& path, bool append) {
    Close();
    file_ = std::fopen(path.c_str(), append ? "ae" : "we");  // "e": O_CLOEXEC
    if (file_ == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot open log " + path);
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
