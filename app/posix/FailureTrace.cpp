// Standard error, in as few writes as the pipe or terminal takes, so that the line is not
// interleaved with another writer's unless it is longer than the system writes at once.
#include "app/FailureTrace.h"

#include <cerrno>
#include <unistd.h>

namespace ortavo {

void WriteFailureTrace(const std::string& line) noexcept {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // Standard error closed, full and not waiting (a non-blocking pipe), or gone.
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace ortavo
