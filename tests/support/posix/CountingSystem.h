/*
 * Wraps the real serial system and each device it opens, so that a test can check which calls a
 * port makes and in what order. Opening, the three settings calls and closing add an entry to one
 * log shared by all devices, while the remaining calls leave no entry. Each device also collects
 * the ids of the threads that wait for its line events and hands their number to the system when
 * it is destroyed. Devices refer back to the system, so it must outlive them.
 */
#pragma once
// The platform's serial system with a log of the settings it was sent and of the threads
// that waited for line events. It sits below the operating-system interface and passes
// every call on to the real backend.

#include "link/EComPort.h"
#include "link/SerialSystem.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ortavo::test {

class CountingSystem : public ISerialSystem {
public:
    std::unique_ptr<ISerialDevice> Open(const std::string& portName) override {
        // Logged before the real open, so an attempt that raises is in the log too, with no
        // "close" to follow it.
        Log("open " + portName);
        return std::make_unique<Device>(*this, real_->Open(portName));
    }

    // Makes every device's modem status read fail, as a driver that cannot be asked would.
    std::atomic<bool> failModemStatus{false};

    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the test can go through it while other threads
        // add entries.
        return calls_;
    }
    void ClearCalls() {
        std::lock_guard lock(mutex_);
        // The waiter counts stay; only the call log starts afresh.
        calls_.clear();
    }
    // For every device closed so far: how many threads waited for its line events.
    std::vector<std::size_t> WaitersPerDevice() {
        std::lock_guard lock(mutex_);
        return waitersPerDevice_;
    }

private:
    class Device : public ISerialDevice, public ILineEventSource {
    public:
        Device(CountingSystem& owner, std::unique_ptr<ISerialDevice> real)
            : owner_(owner), real_(std::move(real)) {}
        ~Device() override {
            std::lock_guard lock(waitersMutex_);
            // The body runs before real_ is destroyed, so "close" enters the log before the real
            // device goes away.
            owner_.Closed(waiters_.size());
        }

        void SetupBuffers(const TComBuffer& b) override {
            owner_.Log("buffers");
            real_->SetupBuffers(b);
        }
        void SetLine(const TLineSettings& l) override {
            owner_.Log("line");
            real_->SetLine(l);
        }
        void SetTimeouts(const TComTimeouts& t) override {
            owner_.Log("timeouts");
            real_->SetTimeouts(t);
        }
        void Purge(bool i, bool o) override { real_->Purge(i, o); }
        int Write(const char* d, int s, std::chrono::milliseconds t) override { return real_->Write(d, s, t); }
        int ReceivedCount() override { return real_->ReceivedCount(); }
        int Read(void* b, int c) override { return real_->Read(b, c); }
        void ClearErrors() override { real_->ClearErrors(); }
        TModemStatus ModemStatus() override {
            // Raised without asking the real device, and read anew on each call, so a test can
            // switch the failure on and off while a port is open.
            if (owner_.failModemStatus)
                throw EComPort(CE_ModemStatFailed, EIO);
            return real_->ModemStatus();
        }
        bool WaitForReceived(int c, std::chrono::milliseconds t) override { return real_->WaitForReceived(c, t); }
        TAnswer Ask(const char* d, int s, std::chrono::milliseconds w, void* r, int rs,
                    std::chrono::milliseconds l) override {
            return real_->Ask(d, s, w, r, rs, l);
        }
        void TakeReceived(std::string& chunk) override { real_->TakeReceived(chunk); }
        TLineEvents WaitEvent(TComEvents m) override {
            {
                // The lock covers only the insert: held through the wait below, it would block any
                // other thread that comes to wait.
                std::lock_guard lock(waitersMutex_);
                // A set keeps each id once, so one thread that waits ten times counts as 1, and a
                // second waiting thread makes it 2.
                waiters_.insert(std::this_thread::get_id());
            }
            return real_->LineEvents().WaitEvent(m);
        }
        void StopWaiting() override { real_->LineEvents().StopWaiting(); }
        void DiscardAtEnd() override { real_->LineEvents().DiscardAtEnd(); }
        // Handing out this object instead of the real source leads the waits through WaitEvent
        // above; otherwise no waiter would be counted.
        ILineEventSource& LineEvents() override { return *this; }
        void GiveLineBack() noexcept override { real_->GiveLineBack(); }

    private:
        CountingSystem& owner_;
        std::unique_ptr<ISerialDevice> real_;
        std::mutex waitersMutex_;
        std::set<std::thread::id> waiters_;
    };

    void Log(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void Closed(std::size_t waiters) {
        std::lock_guard lock(mutex_);
        // Added directly, since Log would lock mutex_ again while this thread holds it. One lock
        // for both lists means no reader finds the close without its count.
        calls_.push_back("close");
        waitersPerDevice_.push_back(waiters);
    }

    std::unique_ptr<ISerialSystem> real_ = CreatePlatformSerialSystem();
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::size_t> waitersPerDevice_;
};

}  // namespace ortavo::test
