/*
 * Reads regular files whole and replaces one by renaming a finished temp file over it.
 * Constructing a TFileUpdate resolves the path, checks the folder and loads the current bytes,
 * mode and owner, so a refusal comes before anything is written. Replace then depends on its
 * order: write, permissions, flush, close, rename, folder flush, and last the sweep of temp files
 * left by dead processes. System call errors that stop an update surface as EIniFile.
 */
#include "FileUpdate.h"

#include "EIniFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavo {
namespace {

// Temp files of a store that was killed are removed by a later store once their process is
// gone and they are this old, so that a store running in another process is never disturbed.
constexpr std::time_t kStaleTempSeconds = 60;
// Keeps the temp name inside the file system's name limit for long settings file names.
constexpr std::size_t kMaxNameInTemp = 200;

// Sole owner of a file descriptor; a copy would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        const int fd = fd_;
        // Cleared before the close, so the destructor won't close the number again, even when this
        // close fails.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw EIniFile(what + " " + path + ": " + std::strerror(error));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw EIniFile(what + " " + path);
}

// Appends up to end of file; on false, errno still holds the read error for the caller's message.
bool ReadAll(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part: if 4 of 10 bytes go out, the loop goes on with the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// O_NONBLOCK lets the open of a FIFO return without a writer, so the file type check after it gets
// to run; O_NOCTTY keeps a terminal from becoming the controlling one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Follows a link in the last path component, because rename would otherwise replace the link
// itself.
std::string Resolved(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;  // a dangling link: the file is created in its place
    std::string result(real);
    std::free(real);
    return result;
}

bool HasWriteBits(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    Descriptor file(::open(path.c_str(), kReadFlags));
    if (file.Get() < 0)
        return std::nullopt;
    struct stat st;
    // Examines the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string content;
    if (!ReadAll(file.Get(), content))
        return std::nullopt;
    return content;
}

TFileUpdate::TFileUpdate(const std::string& path) : target_(Resolved(path)) {
    const std::size_t slash = target_.rfind('/');
    // "a/b.ini" splits into "a" and "b.ini", "b.ini" into "." and "b.ini", and "/b.ini" into "/"
    // and "b.ini".
    folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : target_.substr(0, slash));
    name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (name_.empty())
        Fail("No file name in", target_);
    CheckFolder();
    ReadExisting();
}

void TFileUpdate::CheckFolder() const {
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0)
        Fail("Cannot find the folder", folder_, errno);
    if (!S_ISDIR(st.st_mode))
        Fail("Not a folder:", folder_);
    if (!HasWriteBits(st.st_mode))
        Fail("Read-only folder", folder_);
    // Creating and renaming entries takes both write and search permission, tested here for the
    // effective user.
    if (::faccessat(AT_FDCWD, folder_.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        Fail("Cannot write into", folder_, errno);
}

void TFileUpdate::ReadExisting() {
    Descriptor file(::open(target_.c_str(), kReadFlags));
    if (file.Get() < 0) {
        // A missing file is no error: exists_ stays false and the content empty, and Replace keeps
        // the mode its temp file was created with.
        if (errno == ENOENT)
            return;
        Fail("Cannot open", target_, errno);
    }
    struct stat st;
    if (::fstat(file.Get(), &st) != 0)
        Fail("Cannot examine", target_, errno);
    if (!S_ISREG(st.st_mode))
        Fail("Not a regular file:", target_);
    if (!HasWriteBits(st.st_mode))
        Fail("Read-only file", target_);
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        Fail("Cannot write", target_, errno);
    if (!ReadAll(file.Get(), content_))
        Fail("Cannot read", target_, errno);
    exists_ = true;
    // Drops the file type bits but keeps set-user-ID, set-group-ID and sticky along with the
    // permissions.
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
}

std::string TFileUpdate::TempPrefix() const {
    return folder_ + "/." + name_.substr(0, kMaxNameInTemp) + ".";
}

// Process 1234 storing settings.ini gets a name like ".settings.ini.1234.0.tmp". The counter is
// shared by all updates in the process, so threads get different names, and O_EXCL refuses a name
// already taken. The caller owns the returned descriptor.
std::string TFileUpdate::CreateTemp(int& fd) const {
    static std::atomic<unsigned> sequence{0};
    const std::string prefix = TempPrefix() + std::to_string(::getpid()) + ".";
    for (int attempt = 0;; ++attempt) {
        std::string temp = prefix + std::to_string(sequence++) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0)
            return temp;
        // A name left by a killed process of the same number is skipped, anything else fails.
        if (errno != EEXIST || attempt == 100)
            Fail("Cannot create a file in", folder_, errno);
    }
}

void TFileUpdate::Replace(std::string_view content) {
    int fd = -1;
    const std::string temp = CreateTemp(fd);
    Descriptor file(fd);
    // Removes the temp file on every exit by exception until the rename has succeeded.
    struct Unlinker {
        const std::string* path;
        ~Unlinker() {
            if (path)
                ::unlink(path->c_str());
        }
    } unlinker{&temp};

    if (!WriteAll(file.Get(), content))
        Fail("Cannot write", temp, errno);
    if (exists_) {
        // The umask may have trimmed the mode given at creation, so the old one is set explicitly.
        if (::fchmod(file.Get(), mode_) != 0)
            Fail("Cannot set the permissions of", temp, errno);
        // Changing the owner can clear the set-user-ID and set-group-ID bits, hence the second
        // fchmod after it.
        struct stat st;
        // Only root may give a file away; anyone else's store leaves the file their own, as
        // every save-by-rename does.
        if (::fstat(file.Get(), &st) == 0 && (st.st_uid != owner_ || st.st_gid != group_) &&
            ::fchown(file.Get(), owner_, group_) == 0 && ::fchmod(file.Get(), mode_) != 0)
            Fail("Cannot set the permissions of", temp, errno);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(file.Get()) != 0)
        Fail("Cannot flush", temp, errno);
    if (!file.Close())
        Fail("Cannot close", temp, errno);
    if (::rename(temp.c_str(), target_.c_str()) != 0)
        Fail("Cannot replace", target_, errno);
    // The temp name no longer exists after the rename, so there is nothing left to unlink.
    unlinker.path = nullptr;

    // The rename is a change to the folder, which the file's own fsync need not cover.
    Descriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL: the file system keeps no directory to flush; the rename is as durable as it gets.
    if (folder.Get() < 0 || (::fsync(folder.Get()) != 0 && errno != EINVAL))
        Fail("Cannot flush the folder", folder_, errno);
    content_ = content;
    exists_ = true;
    RemoveStaleTemps();
}

// Best effort: a temp file that cannot be removed is harmless, so failures here are ignored.
void TFileUpdate::RemoveStaleTemps() const {
    DIR* dir = ::opendir(folder_.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = "." + name_.substr(0, kMaxNameInTemp) + ".";
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(".tmp"))
            continue;
        const std::string rest(name.substr(prefix.size()));
        char* end = nullptr;
        // For ".settings.ini.1234.0.tmp" the rest is "1234.0.tmp", giving 1234 and stopping at the
        // dot; a rest without leading digits is skipped. So are this process's own files, which
        // another thread may still be writing.
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || *end != '.' || pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 only probes. ESRCH alone shows the process is gone; a refusal such as EPERM
        // means it exists.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        // With a modification time of 1000 the file goes from 1061 on. Links are examined
        // themselves, not followed, and fail the regular file test.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime + kStaleTempSeconds < now)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace ortavo
