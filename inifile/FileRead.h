#pragma once
// How a whole-file read of a settings file ended: with the file's bytes, or why there are
// none. "Nothing is there" and "it could not be read" must stay apart: a reader that found no
// file may go on with its defaults and store them, one that met a lock or a race knows nothing
// of what the file says and must not replace it.

#include <string>

namespace ortavo {

enum class TFileReadOutcome {
    Read,        // the bytes are the file's
    Missing,     // nothing is at the path
    NotRegular,  // a device, a FIFO, a folder: not opened
    Locked,      // another program held the file's lock for the whole wait
    Replaced,    // stores kept replacing the file for the whole wait
    GivenUp,     // the waiting caller gave the wait for the lock up
    Failed,      // the system refused the read (Error)
};

struct TFileReadStatus {
    TFileReadOutcome Outcome = TFileReadOutcome::Missing;
    int Error = 0;  // Failed: the system's error code (errno, or GetLastError on Windows)

    // Whether the reader knows what the file says: it read it, or nothing is there.
    bool Known() const {
        return Outcome == TFileReadOutcome::Read || Outcome == TFileReadOutcome::Missing;
    }
    // Why the file was not read, as a message's end ("locked by another program for too
    // long"); empty after Read.
    std::string Reason() const;
};

struct TFileRead {
    TFileReadStatus Status;
    std::string Bytes;  // empty unless Read
};

}  // namespace ortavo
