/*
 * Appends the closing period by looking at the last byte alone.
 */
#include "base/ClosingPeriod.h"

namespace ortavo {

std::string WithClosingPeriod(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

}  // namespace ortavo
