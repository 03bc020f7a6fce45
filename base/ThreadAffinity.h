#pragma once
// The rule "only on the thread that made this object", for the port, the hand-over's drains
// and the framer: one comparison of thread ids, cheap enough for every operation, which turns
// a call from another thread (a link's handler that forgot where it runs, say) into an error
// at the call instead of a race.
//
// To clang's thread-safety analysis (ThreadAnnotations.h) being on that thread is a
// capability: members GUARDED_BY an affinity can be used only after its Require() (or in a
// function that REQUIRES it), so an operation that forgets the check does not compile in the
// clang-tsafety build.

#include "base/ThreadAnnotations.h"

#include <thread>

namespace ortavo {

class CAPABILITY("thread") TThreadAffinity {
public:
    // typeName and made name the owner in the refusal: "<typeName>::<operation> called on a
    // thread other than the one that made the <made>". Both must outlive the affinity.
    TThreadAffinity(const char* typeName, const char* made)
        : typeName_(typeName), made_(made) {}
    TThreadAffinity(const TThreadAffinity&) = delete;
    TThreadAffinity& operator=(const TThreadAffinity&) = delete;

    bool OnOwnThread() const { return std::this_thread::get_id() == owner_; }

    // Returns on the thread that made the affinity; raises std::logic_error, naming
    // operation, on any other.
    void Require(const char* operation) const ASSERT_CAPABILITY(this) {
        if (!OnOwnThread())
            Refuse(operation);
    }

private:
    [[noreturn]] void Refuse(const char* operation) const;

    const std::thread::id owner_ = std::this_thread::get_id();
    const char* typeName_;
    const char* made_;
};

}  // namespace ortavo
