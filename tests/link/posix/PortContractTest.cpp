// The port's contract on Linux: every case on a pseudo-terminal.

#include "tests/link/contract/PortContract.h"
#include "tests/support/posix/PtyLine.h"

namespace ortavo::test {

static_assert(LineFixture<PtyLine>);
ORTAVO_INSTANTIATE_PORT_CONTRACT(PtyLine);

}  // namespace ortavo::test
