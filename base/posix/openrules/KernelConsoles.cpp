/*
 * Gathers the device numbers of the kernel's consoles from two sources, the table in proc and the
 * active list in sysfs. Both feed devices_, and a source that cannot be read adds nothing, so the
 * result may be empty without an error.
 */
#include "base/posix/openrules/KernelConsoles.h"

#include "base/posix/openrules/DeviceNumber.h"
#include "base/posix/SystemFile.h"

#include <optional>
#include <sstream>
#include <string>

namespace ortavo {

TKernelConsoles TKernelConsoles::Read(const TSystemRoots& roots) {
    TKernelConsoles consoles;
    consoles.AddListed(roots);
    consoles.AddActive(roots);
    return consoles;
}

// One line per console: "ttyS0    -W- (EC p a)    4:64", the number last.
void TKernelConsoles::AddListed(const TSystemRoots& roots) {
    const std::optional<std::string> table = ReadSystemFile(roots.proc / "consoles");
    std::istringstream lines(table.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        std::string last;
        // Keeps the last word, as the number of words before it may vary; a line that does not end
        // in a device number is skipped.
        while (words >> word)
            last = word;
        if (const std::optional<dev_t> device = ParseDeviceNumber(last))
            devices_.insert(*device);
    }
}

// The names, blank-separated on one line, are ttys of class/tty.
void TKernelConsoles::AddActive(const TSystemRoots& roots) {
    const std::filesystem::path ttys = roots.sys / "class" / "tty";
    const std::optional<std::string> active = ReadSystemFile(ttys / "console" / "active");
    std::istringstream names(active.value_or(""));
    for (std::string name; names >> name;) {
        // The name becomes a path element below, so one that could lead out of class/tty is passed
        // over.
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            continue;
        if (const std::optional<dev_t> device = TtyDeviceNumber(ttys / name))
            devices_.insert(*device);
    }
}

}  // namespace ortavo
