#pragma once
// The line parameters as a device control block.

#include "link/ComTypes.h"

#include <windows.h>

namespace ortavo {

// The whole line in one DCB. inputSize is the receive buffer's size, of which a quarter is
// the threshold for XOFF and XON.
DCB DcbFor(const TLineSettings& line, int inputSize);

}  // namespace ortavo
