// A report file written whole: a new file beside it, renamed over it.

#include "tools/query/JUnitReport.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
}

// Returns 0 or an error number. A short write goes on where it stopped: if 10 of 25 bytes are
// taken, the next call offers the other 15. A result of 0 counts as EIO, which keeps the loop from
// spinning.
int WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        written += static_cast<std::size_t>(got);
    }
    return 0;
}

// A name of its own per process and call: two threads or programs writing one report do not
// share a temporary file.
std::filesystem::path NewTempPath(const std::filesystem::path& target) {
    // The process number tells programs apart and this counter tells calls apart: the first call
    // in process 41 for out/r.xml gives out/.r.xml.41.0.tmp. The name stays in the target's folder
    // because rename() cannot cross file systems.
    static std::atomic<unsigned> calls{0};
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
            std::to_string(calls++) + ".tmp");
}

class TTempFile {
public:
    explicit TTempFile(const std::filesystem::path& target) {
        for (int tries = 0; tries < 100; ++tries) {
            path_ = NewTempPath(target);
            // 0666 and the umask, as for any new file; an old file's bits are set below.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            // O_EXCL refuses a name that is taken, and the next try has a new counter value. Any
            // other error returns at once, with errno left for the caller to report.
            if (fd_ >= 0 || errno != EEXIST)
                return;
        }
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    ~TTempFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_)
            ::unlink(path_.c_str());
    }

    int Fd() const { return fd_; }
    // close()'s error number, 0 for none: a late write error shows here.
    int Close() {
        const int fd = fd_;
        // Given up before the close, so that the destructor cannot close the same number a second
        // time.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    int RenameTo(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return errno;
        renamed_ = true;
        return 0;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// The rename changes the folder, which the file's own fsync does not cover. EINVAL, from a file
// system that cannot sync a folder, counts as success. A failure here is reported although the new
// report is already in place.
void FlushFolder(const std::filesystem::path& folder, const std::string& path) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(path, errno);
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    if (error != 0)
        Fail(path, error);
}

}  // namespace

void WriteReportFile(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    // A path such as "out/" has no file name to write to.
    if (target.filename().empty())
        Fail(path, EISDIR);
    struct stat old {};
    // Looked up before the rename, after which the path names the new file.
    const bool keepMode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    TTempFile temp(target);
    if (temp.Fd() < 0)
        Fail(path, errno);
    if (const int error = WriteAll(temp.Fd(), text); error != 0)
        Fail(path, error);
    // fchmod() ignores the umask, so an old report with mode 0600 stays 0600 where a new file
    // would get 0644 under umask 022.
    if (keepMode && ::fchmod(temp.Fd(), old.st_mode & 07777) != 0)
        Fail(path, errno);
    // Flushed before the rename, so that the report's name does not come to stand for contents
    // that have not reached the disk.
    if (::fsync(temp.Fd()) != 0)
        Fail(path, errno);
    if (const int error = temp.Close(); error != 0)
        Fail(path, error);
    if (const int error = temp.RenameTo(path); error != 0)
        Fail(path, error);
    FlushFolder(target.parent_path(), path);
}

}  // namespace ortavo::query
