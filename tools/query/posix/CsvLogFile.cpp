// The CSV log's file: appended to in whole rows, each flushed to the disk.

#include "tools/query/CsvLog.h"

#include "base/posix/FileDescriptor.h"
#include "inifile/posix/FileLock.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(error));
}

// Whether the regular file behind fd holds bytes after its last line end. The log is opened
// for writing alone (a FIFO would not wait for its reader otherwise); the last byte is read
// through another descriptor for the same object. A file this user may not read is taken as
// ending in a line end.
bool EndsInsideALine(int fd, const struct stat& status) {
    if (!S_ISREG(status.st_mode) || status.st_size == 0)
        return false;
    const TFileDescriptor reader(
        ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
    char last = '\n';
    return reader.Valid() && ::pread(reader.Get(), &last, 1, status.st_size - 1) == 1 &&
           last != '\n';
}

// The file's lock for as long as a new log decides on its header and writes it. Every run
// that opens the log takes it first, so that of two runs starting on one new file only one
// sees it empty; the other waits for that header, which is written in a moment. Rows take no
// lock: each is one O_APPEND write. The wait is bounded, as the settings file's is: a holder
// that never lets go fails the run instead of hanging it. A file system that has no locks
// leaves the header to the size alone, as before there was a lock.
class THeaderLock {
public:
    THeaderLock(int fd, const std::string& path) : fd_(fd) {
        const int error = LockFile(fd_, TFileLockKind::Exclusive, kHeaderLockWait, nullptr);
        held_ = error == 0;
        if (held_ || error == ENOLCK || error == EOPNOTSUPP)
            return;
        if (error == ETIMEDOUT)
            throw std::runtime_error("Cannot lock " + path +
                                     ": locked by another program for too long");
        Fail("Cannot lock", path, error);
    }
    ~THeaderLock() {
        if (held_)
            ::flock(fd_, LOCK_UN);
    }
    THeaderLock(const THeaderLock&) = delete;
    THeaderLock& operator=(const THeaderLock&) = delete;

private:
    int fd_;
    bool held_ = false;
};

}  // namespace

struct TCsvLog::TFile {
    TFileDescriptor fd;
};

TCsvLog::TCsvLog(const std::string& path) : path_(path), file_(std::make_unique<TFile>()) {
    // O_APPEND: each row lands at the end in one write, whatever else appends to the file.
    file_->fd = TFileDescriptor(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file_->fd.Valid())
        Fail("Cannot open", path, errno);
    const THeaderLock lock(file_->fd.Get(), path);
    struct stat status {};
    if (::fstat(file_->fd.Get(), &status) != 0)
        Fail("Cannot examine", path, errno);
    lineOpen_ = EndsInsideALine(file_->fd.Get(), status);
    // A pipe or a terminal has no size: it gets the header as a new file does.
    if (status.st_size == 0)
        WriteLine(CsvHeader());
}

TCsvLog::~TCsvLog() = default;

void TCsvLog::WriteLine(const std::string& line) {
    {
        const std::lock_guard lock(mutex_);
        const std::string bytes = (lineOpen_ ? "\n" : "") + line + "\n";
        std::size_t written = 0;
        int error = 0;
        while (written < bytes.size()) {
            const ssize_t got =
                ::write(file_->fd.Get(), bytes.data() + written, bytes.size() - written);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                error = got < 0 ? errno : EIO;
                break;
            }
            written += static_cast<std::size_t>(got);
        }
        if (written > 0)
            lineOpen_ = bytes[written - 1] != '\n';
        if (error != 0)
            Fail("Cannot write", path_, error);
    }
    // Outside the lock: a sync covers every row written before it, and the other slots need
    // not wait for the disk to append theirs.
    if (::fdatasync(file_->fd.Get()) != 0 && errno != EINVAL && errno != EROFS)
        Fail("Cannot flush", path_, errno);
}

}  // namespace ortavo::query
