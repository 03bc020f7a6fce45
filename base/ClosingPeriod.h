#pragma once
// How a failure's message reads where the operator sees it: the window's error box and the
// command-line tool's error line show the same text.

#include <string>

namespace ortavo {

// A period is appended when the message is not empty and its last character's code is
// above that of the period.
std::string WithClosingPeriod(std::string message);

}  // namespace ortavo
