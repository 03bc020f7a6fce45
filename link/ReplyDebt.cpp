#include "link/ReplyDebt.h"

#include <algorithm>

namespace ortavo {

void TReplyDebt::Open(int owed, Clock::time_point gaveUp) {
    owed_ = std::max(owed, 0);
    deadline_ = gaveUp + kGrace;
}

// Judged by the bytes' arrival, so that no timer has to end the debt.
int TReplyDebt::OwedAt(Clock::time_point at) const {
    return at <= deadline_ ? owed_ : 0;
}

int TReplyDebt::CountOff(std::size_t count, Clock::time_point at) {
    const int owed = OwedAt(at);
    const int taken = static_cast<int>(std::min(count, static_cast<std::size_t>(owed)));
    owed_ = at <= deadline_ ? owed_ - taken : 0;
    dropped_ += taken;
    return taken;
}

}  // namespace ortavo
