#pragma once
// Whole-file reads and crash-safe replacement of a small text file that several processes
// may read and update at once.

#include "inifile/FileRead.h"
#include "inifile/LockWait.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ortavo {

// The bytes of the regular file at path, or why there are none (FileRead.h). Anything but a
// regular file is not even opened (opening a serial device raises its modem lines, opening a
// FIFO waits for a writer); on Linux what is checked is the very object then opened, so a
// path that changes in between opens nothing else, and without /proc nothing is opened at
// all (Failed). On Linux it never sees an update half-way: it waits for one that is under
// way, as wait says (LockWait.h), and reads nothing after that (Locked, Replaced, GivenUp).
TFileRead ReadWholeFile(const std::string& path, const TLockWait& wait = {});

// One update of the file at path: its current bytes, then their replacement.
//
// The replacement goes to a new file in the same folder, is flushed to disk and renamed over
// the old one, and the rename is flushed too; a crash or a full disk leaves the old file or
// the new one, never a part. The old file's permission bits (and, where allowed, owner) are
// kept. On Linux a symbolic link is followed, so the file it names is replaced, not the link;
// on Windows, where settings files are not reached through links, the path is taken as given.
//
// When the folder takes no new file but the file itself is writable, the file is written in
// place and flushed, as the Windows profile functions always do: a full disk still leaves the
// old bytes, a crash during the write may leave a mix.
//
// A crash between the new file and the rename leaves the new file (".NAME.PID.N.tmp", see
// StaleTemps.h); a later replacement in the folder removes it once its process is gone and
// it has not changed for a minute.
//
// A file without any write permission bit is refused even when running as root (root passes
// every permission check, and would otherwise overwrite a file the operator marked
// read-only), and a folder without any write bit takes no new file from root either; anything
// but a regular file is refused, without being opened. On Windows the read-only attribute
// refuses the file.
//
// On Linux, updates follow one another, in other processes too: each holds an advisory lock
// (flock) on the file from its read to its end, and so reads what the update before it wrote.
// The lock is taken on the file the name names once it is held, and on the new file before it
// takes the name, so a replacement cannot slip between. A missing file is first made empty, to
// have something to lock; an update that ends without replacing it removes it again, one that
// is killed on the way leaves it, and it reads as an empty file. The Windows form takes no
// lock: Windows renames nothing over a file that is held open, so a lock on the old file
// could not last until its replacement has the name.
class TFileUpdate {
public:
    // Reads the file as it is now; a missing file reads as empty. Raises EIniFile when the
    // file refuses writing, when it is missing and its folder refuses a new file, when it
    // cannot be read, or when another program has held its lock for the whole wait (Linux);
    // EIniWaitGivenUp when the wait's hook gave it up.
    explicit TFileUpdate(const std::string& path, const TLockWait& wait = {});
    TFileUpdate(const TFileUpdate&) = delete;
    TFileUpdate& operator=(const TFileUpdate&) = delete;
    ~TFileUpdate();

    const std::string& Content() const { return content_; }
    // Moves the bytes out, leaving Content() empty, for a caller that edits them itself.
    std::string TakeContent() { return std::exchange(content_, std::string()); }

    // Raises EIniFile; the file then keeps its old bytes.
    void Replace(std::string_view content);

private:
    struct Target;  // where the file lies and what of it to keep, per platform

    std::unique_ptr<Target> target_;
    std::string content_;
};

}  // namespace ortavo
