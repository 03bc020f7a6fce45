#pragma once
// The terminals the kernel writes its messages to, and that often carry a login: every device
// that /proc/consoles lists (its MAJ:MIN column) and every tty that
// /sys/class/tty/console/active names (its number from /sys/class/tty/NAME/dev). Setting one
// of them raw and writing to it breaks the console, so they are known before any opening.

#include "base/posix/SystemRoots.h"

#include <sys/types.h>

#include <set>

namespace ortavo {

class TKernelConsoles {
public:
    // What the two files tell now; a file that cannot be read adds nothing.
    static TKernelConsoles Read(const TSystemRoots& roots);

    bool Contains(dev_t device) const { return devices_.contains(device); }

private:
    void AddListed(const TSystemRoots& roots);
    void AddActive(const TSystemRoots& roots);

    std::set<dev_t> devices_;
};

}  // namespace ortavo
