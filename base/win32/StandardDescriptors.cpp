#include "base/StandardDescriptors.h"

namespace ortavo {

// A handle that a Windows program opens never takes the place of a missing standard handle:
// handles are not numbered from 0, and a program without a console has none to lose.
void FillClosedStandardDescriptors(const char*, int) {}

}  // namespace ortavo
