/*
 * Turns the way a file read ended into the closing words of a failure message, either fixed text
 * or the system's own.
 */
#include "inifile/FileRead.h"

#include <cerrno>
#include <system_error>

namespace ortavo {

std::string TFileReadStatus::Reason() const {
    switch (Outcome) {
        case TFileReadOutcome::Read: return {};
        case TFileReadOutcome::Missing: return std::generic_category().message(ENOENT);
        case TFileReadOutcome::NotRegular: return "not a regular file";
        case TFileReadOutcome::Locked: return "locked by another program for too long";
        case TFileReadOutcome::Replaced: return "replaced by other stores for too long";
        case TFileReadOutcome::GivenUp: return "the wait for its lock was given up";
        // Error may be a GetLastError code on Windows, which takes the system category; ENOENT
        // above is an errno value.
        case TFileReadOutcome::Failed: return std::system_category().message(Error);
    }
    return {};
}

}  // namespace ortavo
