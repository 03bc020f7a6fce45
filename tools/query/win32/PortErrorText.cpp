#include "tools/query/PortErrorText.h"

#include "base/ClosingPeriod.h"
#include "link/EPortRefused.h"
#include "link/win32/PortName.h"
#include "base/win32/SystemText.h"

#include <windows.h>

namespace ortavo::query {
namespace {

// What to do, for the causes an operator meets every day. A USB adapter pulled out while its
// port is open fails the next read or write with access denied or bad command rather than
// with a code of its own, so after the opening those codes mean the device went away.
std::string Hint(const EComPort& error) {
    const bool opening = error.Code() == CE_OpenFailed;
    switch (error.WinCode()) {
    case ERROR_ACCESS_DENIED:
        return opening ? "the port is in use by another program" : "the device went away";
    case ERROR_SHARING_VIOLATION:
        return "the port is in use by another program";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "no such port; see `ortavo-query ports`";
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return opening ? "" : "the device went away";
    default:
        return "";
    }
}

}  // namespace

std::string PortErrorText(const EComPort& error, const std::string& portName) {
    if (const auto* refused = dynamic_cast<const EPortRefused*>(&error))
        return WithClosingPeriod(error.Message() + ": " + refused->Reason());
    const std::string path = DevicePathOf(portName);
    std::string text = error.Message() + ": port " + portName;
    if (path != portName)
        text += " (" + path + ")";
    if (error.WinCode() > 0) {
        text += ": " + SystemErrorWords(static_cast<unsigned long>(error.WinCode()));
        if (const std::string hint = Hint(error); !hint.empty())
            text += "; " + hint;
    }
    return WithClosingPeriod(text);
}

}  // namespace ortavo::query
