/*
 * Converts device numbers between text and dev_t, and recognizes pseudo-terminal slaves by their
 * major. Text from a dev file passes through the same strict parser as text handed in directly, so
 * unreadable and malformed input both end as nullopt.
 */
#include "base/posix/openrules/DeviceNumber.h"

#include "base/posix/SystemFile.h"

#include <sys/sysmacros.h>

#include <charconv>

namespace ortavo {
namespace {

constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// A decimal number that fills text; nullopt for anything else (sign, blank, nothing).
std::optional<unsigned> Decimal(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    // A number too large for unsigned sets error, and trailing characters leave last short of end.
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<dev_t> ParseDeviceNumber(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    // Splits at the first colon: "4:64" gives 4 and 64, while "4:64:1" leaves "64:1" as the minor,
    // which Decimal refuses.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<unsigned> major = Decimal(text.substr(0, colon));
    const std::optional<unsigned> minor = Decimal(text.substr(colon + 1));
    if (!major || !minor)
        return std::nullopt;
    return makedev(*major, *minor);
}

std::string DeviceNumberText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::optional<dev_t> TtyDeviceNumber(const std::filesystem::path& ttyFolder) {
    const std::optional<std::string> text = ReadSystemFile(ttyFolder / "dev");
    return text ? ParseDeviceNumber(*text) : std::nullopt;
}

bool IsPseudoTerminalSlave(dev_t device) {
    return major(device) >= kFirstPtySlaveMajor && major(device) <= kLastPtySlaveMajor;
}

bool IsPseudoTerminalSlave(const struct stat& info) {
    // The type is checked first because st_rdev is meaningful only for device files, and block
    // devices have majors of their own.
    return S_ISCHR(info.st_mode) && IsPseudoTerminalSlave(info.st_rdev);
}

}  // namespace ortavo
