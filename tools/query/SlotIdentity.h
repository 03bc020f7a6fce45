#pragma once
// What the port listing knows of a slot's device, in the fields the reports of a run share.

#include "tools/query/SlotQuery.h"

#include <string>

namespace ortavo::query {

// The device the port's name leads to now, read as "ports --json" reads it (nothing opened);
// empty for a device sysfs does not describe (a pseudo-terminal, say) or one not there.
TIdentity SlotIdentity(const std::string& port);

}  // namespace ortavo::query
