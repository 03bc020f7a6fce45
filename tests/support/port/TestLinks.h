#pragma once
// Helpers on the main-thread side of the hand-over: a waker that lets a test wait until a
// hand-over is queued, and a link that records what reaches it.

#include "link/ComLink.h"
#include "link/HandOver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ortavo::test {

class WakeCounter : public IHandOverWaker {
public:
    void WakeMainThread() override {
        std::lock_guard lock(mutex_);
        ++wakes_;
        changed_.notify_all();
    }
    // Waits until more than seen wakes have come; returns whether they did in time.
    bool WaitBeyond(int seen, int timeoutMs = 5000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return wakes_ > seen; });
    }
    int Wakes() {
        std::lock_guard lock(mutex_);
        return wakes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int wakes_ = 0;
};

class RecordingLink : public TComLink {
public:
    void RxBuf(const char* data, std::size_t size) override {
        chunks.emplace_back(data, size);
        thread = std::this_thread::get_id();
        if (throwOnRx)
            throw std::runtime_error("consumer failed");
    }
    void PortDestroyed() override { ++destroyed; }

    std::string All() const {
        std::string all;
        for (const auto& chunk : chunks)
            all += chunk;
        return all;
    }

    std::vector<std::string> chunks;
    std::thread::id thread;  // where the last chunk was delivered
    int destroyed = 0;
    bool throwOnRx = false;
};

}  // namespace ortavo::test
