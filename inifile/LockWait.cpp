#include "LockWait.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ortavo {
namespace {

struct WaitState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int result = 0;
};

void Wait(const std::shared_ptr<WaitState>& state, std::function<int()> lock,
          std::function<void()> giveBack) {
    const int result = lock();
    const std::lock_guard<std::mutex> guard(state->mutex);
    if (state->abandoned && result == 0)
        giveBack();
    lock = nullptr;
    giveBack = nullptr;
    state->result = result;
    state->done = true;
    state->finished.notify_one();
}

}  // namespace

int WaitForLock(std::function<int()> lock, std::function<void()> giveBack,
                std::chrono::milliseconds wait, int timedOut) {
    auto state = std::make_shared<WaitState>();
    try {
        std::thread(Wait, state, std::move(lock), std::move(giveBack)).detach();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    std::unique_lock<std::mutex> guard(state->mutex);
    if (!state->finished.wait_for(guard, wait, [&] { return state->done; })) {
        state->abandoned = true;
        return timedOut;
    }
    return state->result;
}

}  // namespace ortavo
