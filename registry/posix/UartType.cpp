#include "registry/posix/UartType.h"

#include <array>
#include <charconv>

namespace ortavo {
namespace {

// Indexed by the kernel's type number; the 8250 family first, then the SoC UARTs whose
// names an operator is likely to recognise.
constexpr std::array<std::string_view, 33> kTypeNames = {
    "",          "8250",        "16450",     "16550",     "16550A",     "Cirrus",
    "ST16650",   "ST16650V2",   "TI16750",   "Startech",  "16C950/954", "ST16654",
    "XR16850",   "RSA",         "NS16550A",  "XScale",    "RM9000",     "OCTEON",
    "AR7",       "U6_16550A",   "Tegra",     "XR17D15X",  "LPC3220",    "CIR port",
    "XR17V35X",  "TruManage",   "Altera 16550 FIFO32",    "Altera 16550 FIFO64",
    "Altera 16550 FIFO128",     "Palmchip BK-3103",       "16550A_FSL64",
    "PXA",       "AMBA",
};

}  // namespace

std::optional<std::string> UartTypeName(std::string_view typeAttribute) {
    std::size_t number = 0;
    const char* end = typeAttribute.data() + typeAttribute.size();
    const auto [stop, error] = std::from_chars(typeAttribute.data(), end, number);
    if (error != std::errc() || stop != end || number >= kTypeNames.size() ||
        kTypeNames[number].empty())
        return std::nullopt;
    return std::string(kTypeNames[number]);
}

}  // namespace ortavo
