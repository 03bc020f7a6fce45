// The two device queries and the framer end to end on Linux: a real port on the simulated
// device's pseudo-terminal, with the test's main thread running the hand-overs as the window
// would between commands. The cases are the query contract's (QueriesOnDevice.h,
// QueryContract.h), as under Wine.

#include "tests/link/contract/QueryContractOnDevice.h"
