#pragma once
// The kind of UART the serial core reports in a port's sysfs "type" attribute, by the names
// the kernel's own boot messages and setserial give them ("16550A" for 4).

#include <optional>
#include <string>
#include <string_view>

namespace ortavo {

// nullopt for 0 (no UART found), for numbers without a well-known name and for text that is
// no number.
std::optional<std::string> UartTypeName(std::string_view typeAttribute);

}  // namespace ortavo
