#pragma once
// Whole-file reads and crash-safe replacement of a small text file.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ortavo {

// The bytes of the regular file at path, or nothing when there is none or it cannot be read.
// Never blocks on a FIFO or a device at that path.
std::optional<std::string> ReadWholeFile(const std::string& path);

// One update of the file at path: its current bytes, then their replacement.
//
// The replacement goes to a new file in the same folder, is flushed to disk and renamed over
// the old one, and the rename is flushed too; a crash or a full disk leaves the old file or
// the new one, never a part. The old file's permission bits (and, where allowed, owner) are
// kept. A symbolic link is followed, so the file it names is replaced, not the link.
//
// A file without any write permission bit, or in a folder without any, is refused even when
// running as root (root passes every permission check, and would otherwise overwrite a file
// the operator marked read-only); so is anything but a regular file.
class TFileUpdate {
public:
    // Reads the file as it is now; a missing file reads as empty. Raises EIniFile when the
    // file or its folder refuses writing or the file cannot be read.
    explicit TFileUpdate(const std::string& path);

    const std::string& Content() const { return content_; }

    // Raises EIniFile; the file then keeps its old bytes.
    void Replace(std::string_view content);

private:
    void CheckFolder() const;
    void ReadExisting();
    std::string CreateTemp(int& fd) const;
    void RemoveStaleTemps() const;
    std::string TempPrefix() const;

    std::string target_;
    std::string folder_;
    std::string name_;
    std::string content_;
    bool exists_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

}  // namespace ortavo
