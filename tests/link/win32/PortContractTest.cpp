// The port's contract on Windows: every case on a COM port with a pseudo-terminal behind it.

#include "tests/support/win32/ComLine.h"
#include "tests/link/contract/PortContract.h"

namespace ortavo::test {

static_assert(LineFixture<ComLine>);
ORTAVO_INSTANTIATE_PORT_CONTRACT(ComLine);

}  // namespace ortavo::test
