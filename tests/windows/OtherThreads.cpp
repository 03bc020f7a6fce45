#include "tests/windows/OtherThreads.h"

#include <algorithm>

#include <windows.h>
#include <tlhelp32.h>

namespace ortavo::test {
namespace {

class Handles {
public:
    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() {
        for (HANDLE handle : handles_)
            CloseHandle(handle);
    }
    void Add(HANDLE handle) { handles_.push_back(handle); }
    std::vector<HANDLE>& All() { return handles_; }

private:
    std::vector<HANDLE> handles_;
};

DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

std::vector<unsigned long> OtherThreads() {
    std::vector<unsigned long> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId() &&
            entry.th32ThreadID != GetCurrentThreadId())
            ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

int AwaitOtherThreads(const std::vector<unsigned long>& besides, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A thread listed that can no longer be opened ended after the list was taken, maybe
    // right after it started another one: the list is taken again. Listed a second time, it
    // is an ended thread that someone still holds a handle to, and is passed by.
    std::vector<unsigned long> ended;
    for (;;) {
        Handles running;
        bool endedMeanwhile = false;
        for (const unsigned long id : OtherThreads()) {
            if (std::find(besides.begin(), besides.end(), id) != besides.end() ||
                std::find(ended.begin(), ended.end(), id) != ended.end())
                continue;
            if (const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id)) {
                running.Add(thread);
            } else {
                ended.push_back(id);
                endedMeanwhile = true;
            }
        }
        std::vector<HANDLE>& all = running.All();
        if (all.empty() && !endedMeanwhile)
            return 0;
        for (std::size_t at = 0; at < all.size(); at += MAXIMUM_WAIT_OBJECTS) {
            const DWORD count = static_cast<DWORD>(
                std::min<std::size_t>(all.size() - at, MAXIMUM_WAIT_OBJECTS));
            if (WaitForMultipleObjects(count, &all[at], TRUE, MillisecondsUntil(deadline)) ==
                WAIT_TIMEOUT) {
                return static_cast<int>(std::count_if(all.begin(), all.end(), [](HANDLE thread) {
                    return WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
                }));
            }
        }
        // The ended threads may have started others: look again.
    }
}

}  // namespace ortavo::test
