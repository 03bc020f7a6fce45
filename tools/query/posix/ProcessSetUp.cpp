#include "ProcessSetUp.h"

#include "QueryResult.h"
#include "StandardDescriptors.h"

#include <csignal>

namespace ortavo::query {

void SetUpQueryProcess() {
    ortavo::FillClosedStandardDescriptors("ortavo-query", kExitOtherFailure);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace ortavo::query
