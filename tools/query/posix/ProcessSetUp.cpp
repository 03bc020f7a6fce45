/*
 * Readies the process's standard descriptors and ignores SIGPIPE, so that writing to a closed pipe
 * fails with EPIPE instead of ending the process.
 */
#include "tools/query/ProcessSetUp.h"

#include "tools/query/QueryResult.h"
#include "base/StandardDescriptors.h"

#include <csignal>

namespace ortavo::query {

void SetUpQueryProcess() {
    ortavo::FillClosedStandardDescriptors("ortavo-query", kExitOtherFailure);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace ortavo::query
