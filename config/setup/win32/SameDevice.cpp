/*
 * Answers false for every pair of names, even two identical ones.
 */
#include "config/setup/SameDevice.h"

namespace ortavo {

TSameDevice SystemSameDevice() {
    return [](const std::string&, const std::string&) { return false; };
}

}  // namespace ortavo
