/*
 * Builds the error for a failed Require(), which relies on this call never returning to its
 * caller.
 */
#include "base/ThreadAffinity.h"

#include <stdexcept>
#include <string>

namespace ortavo {

void TThreadAffinity::Refuse(const char* operation) const {
    throw std::logic_error(std::string(typeName_) + "::" + operation +
                           " called on a thread other than the one that made the " + made_);
}

}  // namespace ortavo
