/*
 * One mutex covers both the writing of a line and the kept error number, so a caller asking for
 * the error waits until a line in progress has gone out and its outcome is recorded.
 */
#include "tools/query/QueryOutput.h"

#include <cerrno>
#include <mutex>

namespace ortavo::query {
namespace {

std::mutex outputLock;
int outputError = 0;

}  // namespace

void PrintLine(std::FILE* to, const std::string& line) {
    const std::lock_guard lock(outputLock);
    const bool written =
        std::fputs(line.c_str(), to) >= 0 && std::fputc('\n', to) != EOF && std::fflush(to) == 0;
    // A failed write to stderr is not recorded; EIO fills in when errno is 0, since 0 means no
    // failure.
    if (!written && to == stdout && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
}

void PrintError(const std::string& line) {
    PrintLine(stderr, "ortavo-query: " + line);
}

int OutputError() {
    const std::lock_guard lock(outputLock);
    return outputError;
}

void SetOutputError(int error) {
    const std::lock_guard lock(outputLock);
    if (outputError == 0)
        outputError = error;
}

}  // namespace ortavo::query
