#pragma once
// Whole-file reads and crash-safe replacement of a small text file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// the operator marked read-only); so is anything but a regular file. On Windows the
// read-only attribute refuses the file.
class TFileUpdate {
public:
    // Reads the file as it is now; a missing file reads as empty. Raises EIniFile when the
    // file or its folder refuses writing or the file cannot be read.
    explicit TFileUpdate(const std::string& path);
    TFileUpdate(const TFileUpdate&) = delete;
    TFileUpdate& operator=(const TFileUpdate&) = delete;
    ~TFileUpdate();

    const std::string& Content() const { return content_; }

    // Raises EIniFile; the file then keeps its old bytes.
    void Replace(std::string_view content);

private:
    struct Target;  // where the file lies and what of it to keep, per platform

    std::unique_ptr<Target> target_;
    std::string content_;
};

}  // namespace ortavo
