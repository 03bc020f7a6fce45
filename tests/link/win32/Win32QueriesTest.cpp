// The two device queries end to end on Windows: a COM port with the simulated device behind
// it, the test's main thread running the hand-overs as the window would between commands.
// The cases are the query contract's (QueriesOnDevice.h, QueryContract.h), as on Linux.

#include "tests/link/contract/QueryContractOnDevice.h"
