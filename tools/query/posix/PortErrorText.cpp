#include "tools/query/PortErrorText.h"

#include "base/ClosingPeriod.h"
#include "link/EPortRefused.h"
#include "link/posix/PortName.h"
#include "base/posix/openrules/VirtualPortsFolder.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace ortavo::query {
namespace {

// The device node's group by name, which is what an administrator adds the user to.
std::string GroupOf(const std::string& path) {
    struct stat node {};
    if (stat(path.c_str(), &node) != 0)
        return {};
    const struct group* group = getgrgid(node.st_gid);
    return group != nullptr ? std::string(group->gr_name) : std::to_string(node.st_gid);
}

std::string PortAndDevice(const std::string& portName, const std::string& path) {
    if (path.empty())
        return "port " + portName + " (no device has such a name)";
    if (path == portName)
        return "port " + portName;
    return "port " + portName + " (" + path + ")";
}

// What to do, for the causes an operator meets every day.
std::string Hint(const EComPort& error, const std::string& path) {
    switch (error.WinCode()) {
    case EACCES: {
        const std::string group = GroupOf(path);
        return group.empty() ? "the user may not use the port"
                             : "the user is not in the port's group " + group;
    }
    case EBUSY:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
        return "another program holds the port";
    case ENOENT:
        return "no such device; `ortavo-query ports` lists what there is";
    case EIO:
        // At the opening EIO is a UART that does not answer; later it is the line's hang-up.
        return error.Code() == CE_OpenFailed ? "" : "the device went away";
    default:
        return "";
    }
}

}  // namespace

std::string PortErrorText(const EComPort& error, const std::string& portName) {
    if (const auto* refused = dynamic_cast<const EPortRefused*>(&error))
        return WithClosingPeriod(error.Message() + ": " + refused->Reason());
    const std::string path = DevicePathOf(portName, "/dev", VirtualPortsFolders());
    std::string text = error.Message() + ": " + PortAndDevice(portName, path);
    if (error.WinCode() > 0) {
        text += std::string(": ") + std::strerror(error.WinCode());
        if (const std::string hint = Hint(error, path); !hint.empty())
            text += "; " + hint;
    }
    return WithClosingPeriod(text);
}

}  // namespace ortavo::query
