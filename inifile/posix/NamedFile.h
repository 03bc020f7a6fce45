#pragma once
// What a path names, looked at and then opened as the very same object. stat(name) followed
// by open(name) checks one file and may open another when the name changes in between; a
// serial device opened so raises its modem lines whatever the open's flags. The look holds
// an O_PATH descriptor, which no driver sees, and the open goes through that descriptor.

#include "base/posix/FileDescriptor.h"

#include <string>
#include <sys/stat.h>

namespace ortavo {

class TNamedFile {
public:
    // Looks at what path names (a symbolic link followed). 0, or the errno of the failure.
    int Look(const std::string& path);

    bool Held() const { return handle_.Valid(); }
    // What was looked at; only while Held().
    const struct stat& Status() const { return status_; }
    bool Regular() const { return S_ISREG(status_.st_mode); }

    // Opens the object looked at (flags: O_RDONLY or O_RDWR; no driver's open waits or
    // raises a line: O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added). Invalid with errno set on
    // failure; EOPNOTSUPP where /proc is not mounted, the one way to the same object.
    TFileDescriptor Open(int flags) const;

private:
    TFileDescriptor handle_;
    struct stat status_ {};
};

// For tests: runs between a look and the open that follows it, where a path that changes
// names something else. nullptr: nothing runs.
void SetLookOpenSeam(void (*seam)(const std::string& path));

}  // namespace ortavo
