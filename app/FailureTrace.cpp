/*
 * Builds a trace line from title and message, blanking line breaks in both.
 */
#include "app/FailureTrace.h"

#include <algorithm>

#include "base/ClosingPeriod.h"

namespace ortavo {

std::string FailureTraceLine(const QString& title, const std::string& message) {
    std::string line = title.isEmpty() ? std::string() : title.toLocal8Bit().toStdString() + ": ";
    line += WithClosingPeriod(message);
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // Added after the replacement, which would turn it into a blank too.
    return line + '\n';
}

}  // namespace ortavo
