#pragma once
// The threads of this process other than the caller, and a bounded wait for them to end.

#include <chrono>
#include <vector>

namespace ortavo::test {

// The ids of this process's threads, the calling thread left out.
std::vector<unsigned long> OtherThreads();

// Waits until every thread of this process has ended but the caller and those in besides,
// threads started meanwhile included, or until limit has passed. Gives the number of threads
// still running then: 0 when they all ended.
int AwaitOtherThreads(const std::vector<unsigned long>& besides, std::chrono::milliseconds limit);

}  // namespace ortavo::test
