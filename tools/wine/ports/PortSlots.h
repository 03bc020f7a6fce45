#pragma once
// The COM numbers the Wine prefix maps to symbolic links, handed out one per connection.
// A connection that finds every number taken waits for one to come free.

#include <condition_variable>
#include <mutex>
#include <set>

namespace ortavo::wineports {

class TPortSlots {
public:
    TPortSlots(int first, int count);
    int Acquire();  // blocks until a number is free
    void Release(int number);

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::set<int> free_;
};

// Holds one number for as long as it lives.
class TSlotLease {
public:
    explicit TSlotLease(TPortSlots& slots) : slots_(slots), number_(slots.Acquire()) {}
    ~TSlotLease() { slots_.Release(number_); }
    TSlotLease(const TSlotLease&) = delete;
    TSlotLease& operator=(const TSlotLease&) = delete;
    int Number() const { return number_; }

private:
    TPortSlots& slots_;
    int number_;
};

}  // namespace ortavo::wineports
