#include "inifile/FileUpdate.h"

#include "inifile/EIniFile.h"
#include "base/posix/FileDescriptor.h"
#include "inifile/posix/FileLock.h"
#include "inifile/LockWait.h"
#include "inifile/posix/NamedFile.h"
#include "inifile/StaleTemps.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The small helpers below return the errno of their failure, 0 for success; the steps of an
// update turn a failure into EIniFile with the file's name and the system's reason.

namespace ortavo {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw EIniFile(what + " " + path + ": " + std::strerror(error));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw EIniFile(what + " " + path);
}

int ReadAll(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

// Writes bytes at the start of the file, wherever reading through fd has left its offset.
int WriteAll(int fd, std::string_view bytes) {
    off_t at = 0;
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
        at += put;
    }
    return 0;
}

// A new file is made with O_EXCL, which opens nothing that is already there.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock is taken on an open file. A store that renamed its new file over the name while
// this one waited has left the lock on a file that is gone: the name must be opened again.
bool StillNamed(const std::string& path, const struct stat& opened) {
    struct stat now;
    return ::stat(path.c_str(), &now) == 0 && SameFile(now, opened);
}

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

bool HasWriteBits(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool RefusesNewFiles(int error) {
    return error == EACCES || error == EPERM;
}

// The system calls of the stale temp files' tidying, in the folder of one settings file.
class TPosixTempFolder final : public ITempFolder {
public:
    explicit TPosixTempFolder(const std::string& folder) : folder_(folder) {}

    std::vector<std::string> Names() override {
        std::vector<std::string> names;
        DIR* dir = ::opendir(folder_.c_str());
        if (dir == nullptr)
            return names;
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
        return names;
    }
    // A process of another user answers EPERM: it is there all the same.
    bool ProcessRunning(unsigned long processId) override {
        return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
    }
    std::optional<std::chrono::seconds> RegularFileAge(const std::string& name) override {
        struct stat st;
        if (::lstat(Path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return std::chrono::seconds(std::time(nullptr) - st.st_mtime);
    }
    void Remove(const std::string& name) override { ::unlink(Path(name).c_str()); }

private:
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

TFileRead NotRead(TFileReadOutcome outcome, int error = 0) {
    return {{outcome, error}, {}};
}

TFileRead NotLocked(int error) {
    switch (error) {
        case ETIMEDOUT: return NotRead(TFileReadOutcome::Locked);
        case ECANCELED: return NotRead(TFileReadOutcome::GivenUp);
        default: return NotRead(TFileReadOutcome::Failed, error);
    }
}

}  // namespace

struct TFileUpdate::Target {
    std::string path;
    std::string folder;
    std::string name;
    // The file at path, open for reading and writing and locked for this update; invalid
    // while there is none (a dangling link, which the new file replaces).
    TFileDescriptor file;
    // file is the empty file this update made to have something to lock, and nothing has
    // replaced it yet: it goes again when the update ends.
    bool placeholder = false;
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    int folderRefusal = 0;  // why no file can be made in the folder (errno), 0: it can

    ~Target();
    void CheckFolder();
    void OpenLocked(const TLockWait& wait);
    bool OpenExisting();
    bool CreatePlaceholder();
    void ReadExisting(std::string& content);
    int CreateTemp(std::string& temp, int& fd) const;
    void ReplaceByRename(int fd, const std::string& temp, std::string_view content);
    void WriteInPlace(std::string_view content) const;
    void KeepNewFilesMode();
    void Keep(const struct stat& st);
};

// A store writing in place holds its lock until the file is whole again. One that replaces
// the file leaves the old one whole anyway, and the load then reads the file it put there,
// not the empty one a first store locks until its file takes the name.
TFileRead ReadWholeFile(const std::string& path, const TLockWait& wait) {
    const Clock::time_point deadline = Clock::now() + wait.Limit;
    for (;;) {
        TNamedFile named;
        if (const int error = named.Look(path))
            return error == ENOENT || error == ENOTDIR ? NotRead(TFileReadOutcome::Missing)
                                                       : NotRead(TFileReadOutcome::Failed, error);
        if (!named.Regular())
            return NotRead(TFileReadOutcome::NotRegular);
        TFileDescriptor file = named.Open(O_RDONLY);
        if (!file.Valid())
            return NotRead(TFileReadOutcome::Failed, errno);
        if (const int error =
                LockFile(file.Get(), TFileLockKind::Shared, Left(deadline), wait.Hook))
            return NotLocked(error);
        if (!StillNamed(path, named.Status())) {
            if (Left(deadline).count() == 0)
                return NotRead(TFileReadOutcome::Replaced);
            continue;
        }
        TFileRead read{{TFileReadOutcome::Read, 0}, {}};
        read.Bytes.reserve(static_cast<std::size_t>(named.Status().st_size));
        if (const int error = ReadAll(file.Get(), read.Bytes))
            return NotRead(TFileReadOutcome::Failed, error);
        return read;
    }
}

TFileUpdate::TFileUpdate(const std::string& path, const TLockWait& wait)
    : target_(std::make_unique<Target>()) {
    Target& t = *target_;
    t.path = Resolved(path);
    const std::size_t slash = t.path.rfind('/');
    t.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : t.path.substr(0, slash));
    t.name = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
    if (t.name.empty())
        Fail("No file name in", t.path);
    t.CheckFolder();
    t.OpenLocked(wait);
    t.ReadExisting(content_);
}

TFileUpdate::~TFileUpdate() = default;

// Nobody else replaces the placeholder while this update holds its lock, so the name still
// names it.
TFileUpdate::Target::~Target() {
    if (placeholder)
        ::unlink(path.c_str());
}

// A folder without any write bit counts as closed to root too, as a read-only file does.
void TFileUpdate::Target::CheckFolder() {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        Fail("Cannot find the folder", folder, errno);
    if (!S_ISDIR(st.st_mode))
        Fail("Not a folder:", folder);
    if (!HasWriteBits(st.st_mode))
        folderRefusal = EACCES;
    else if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        folderRefusal = errno;
}

// Every update holds the lock of the file the name names from its read to its end, so that
// updates in other processes follow one another: each reads what the one before it wrote.
// A missing file is made empty first, so that two first stores have a file to lock as well.
void TFileUpdate::Target::OpenLocked(const TLockWait& wait) {
    const Clock::time_point deadline = Clock::now() + wait.Limit;
    for (;;) {
        // false for both: another store made the file in between, and that one is locked.
        if (OpenExisting() || CreatePlaceholder()) {
            if (!file.Valid())
                return;
            if (const int error =
                    LockFile(file.Get(), TFileLockKind::Exclusive, Left(deadline), wait.Hook)) {
                if (error == ETIMEDOUT)
                    Fail("Locked by another program for too long:", path);
                if (error == ECANCELED)
                    throw EIniWaitGivenUp("Gave up waiting for the lock of " + path);
                Fail("Cannot lock", path, error);
            }
            struct stat st;
            if (::fstat(file.Get(), &st) != 0)
                Fail("Cannot examine", path, errno);
            if (StillNamed(path, st))
                return;
            file.Reset();
            placeholder = false;  // another store replaced it first
        }
        if (Left(deadline).count() == 0)
            Fail("Replaced by other stores for too long:", path);
    }
}

// Whether the file exists; it is then open in file. Refuses anything but a regular file that
// may be written, without opening it.
bool TFileUpdate::Target::OpenExisting() {
    TNamedFile named;
    if (const int error = named.Look(path)) {
        if (error == ENOENT)
            return false;
        Fail("Cannot examine", path, error);
    }
    if (!named.Regular())
        Fail("Not a regular file:", path);
    if (!HasWriteBits(named.Status().st_mode))
        Fail("Read-only file", path);
    file = named.Open(O_RDWR);
    if (!file.Valid())
        Fail("Cannot open", path, errno);
    return true;
}

// Whether the name is taken care of: true with the new empty file open in file, or with
// nothing open for a dangling link; false when another store made the file first.
bool TFileUpdate::Target::CreatePlaceholder() {
    if (folderRefusal != 0)
        Fail("Cannot create a file in", folder, folderRefusal);
    file = TFileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666));
    if (file.Valid()) {
        placeholder = true;
        return true;
    }
    const int error = errno;
    struct stat st;
    if (error == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return true;  // a dangling link (a live one was resolved): replaced by the new file
    if (error == EEXIST)
        return false;
    Fail("Cannot create", path, error);
}

// The placeholder has the mode the process's umask gives a new file, as the replacement
// will, and is not refused for it.
void TFileUpdate::Target::ReadExisting(std::string& content) {
    if (!file.Valid())
        return;
    struct stat st;
    if (::fstat(file.Get(), &st) != 0)
        Fail("Cannot examine", path, errno);
    if (!placeholder) {
        if (!S_ISREG(st.st_mode))
            Fail("Not a regular file:", path);
        if (!HasWriteBits(st.st_mode))
            Fail("Read-only file", path);
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            Fail("Cannot write", path, errno);
    }
    content.reserve(static_cast<std::size_t>(st.st_size));
    if (const int error = ReadAll(file.Get(), content))
        Fail("Cannot read", path, error);
    Keep(st);
}

// What a replacement must give the file again.
void TFileUpdate::Target::Keep(const struct stat& st) {
    exists = true;
    mode = st.st_mode & 07777;
    owner = st.st_uid;
    group = st.st_gid;
}

// The errno of the failure, 0 with fd and temp set.
int TFileUpdate::Target::CreateTemp(std::string& temp, int& fd) const {
    if (folderRefusal != 0)
        return folderRefusal;
    static std::atomic<unsigned> sequence{0};
    const TTempNames names(name);
    for (int attempt = 0;; ++attempt) {
        temp = folder + "/" + names.Name(static_cast<unsigned long>(::getpid()), sequence++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0)
            return 0;
        // A name left by a killed process of the same number is skipped, anything else fails.
        if (errno != EEXIST || attempt == 100)
            return errno;
    }
}

void TFileUpdate::Replace(std::string_view content) {
    Target& t = *target_;
    std::string temp;
    int fd = -1;
    const int error = t.CreateTemp(temp, fd);
    const TUpdateWay way = ChooseUpdateWay(error == 0, RefusesNewFiles(error), t.exists);
    if (way == TUpdateWay::Rename)
        t.ReplaceByRename(fd, temp, content);
    else if (way == TUpdateWay::InPlace)
        t.WriteInPlace(content);
    else
        Fail("Cannot create a file in", t.folder, error);
    t.placeholder = false;
    content_ = content;
    if (!t.exists)
        t.KeepNewFilesMode();
    if (way == TUpdateWay::Rename) {
        TPosixTempFolder tempFolder(t.folder);
        RemoveStaleTemps(TTempNames(t.name), static_cast<unsigned long>(::getpid()), tempFolder);
    }
}

// A second Replace of the same update must keep what the first one created.
void TFileUpdate::Target::KeepNewFilesMode() {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        Fail("Cannot examine", path, errno);
    Keep(st);
}

void TFileUpdate::Target::ReplaceByRename(int fd, const std::string& temp,
                                          std::string_view content) {
    TFileDescriptor written(fd);
    struct Unlinker {
        const std::string* path;
        ~Unlinker() {
            if (path)
                ::unlink(path->c_str());
        }
    } unlinker{&temp};

    if (const int error = WriteAll(written.Get(), content))
        Fail("Cannot write", temp, error);
    if (exists) {
        if (::fchmod(written.Get(), mode) != 0)
            Fail("Cannot set the permissions of", temp, errno);
        struct stat st;
        // Only root may give a file away; anyone else's store leaves the file their own, as
        // every save-by-rename does.
        if (::fstat(written.Get(), &st) == 0 && (st.st_uid != owner || st.st_gid != group) &&
            ::fchown(written.Get(), owner, group) == 0 && ::fchmod(written.Get(), mode) != 0)
            Fail("Cannot set the permissions of", temp, errno);
    }
    // The new file is locked before it takes the name: a store that opens it then waits for
    // this update to end, as one that waits on the old file does.
    TFileDescriptor locked(::fcntl(written.Get(), F_DUPFD_CLOEXEC, 0));
    if (!locked.Valid() || ::flock(locked.Get(), LOCK_EX | LOCK_NB) != 0)
        Fail("Cannot lock", temp, errno);
    if (::fsync(written.Get()) != 0)
        Fail("Cannot flush", temp, errno);
    if (const int error = written.Close())
        Fail("Cannot close", temp, error);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        Fail("Cannot replace", path, errno);
    unlinker.path = nullptr;
    file = std::move(locked);
    placeholder = false;

    TFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL: the file system keeps no directory to flush; the rename is as durable as it gets.
    if (dir.Get() < 0 || (::fsync(dir.Get()) != 0 && errno != EINVAL))
        Fail("Cannot flush the folder", folder, errno);
}

// Not crash-safe: a store killed half-way leaves a mix. The room for a longer text is taken
// first, so a full disk fails before any byte has changed.
void TFileUpdate::Target::WriteInPlace(std::string_view content) const {
    struct stat st;
    if (::fstat(file.Get(), &st) != 0)
        Fail("Cannot examine", path, errno);
    const auto size = static_cast<off_t>(content.size());
    if (size > st.st_size) {
        if (const int error = ::posix_fallocate(file.Get(), 0, size)) {
            // A failed reservation may have grown the file part of the way.
            const bool restored = ::ftruncate(file.Get(), st.st_size) == 0;
            Fail(restored ? "No room to write" : "No room to write, zeros left at the end of", path,
                 error);
        }
    }
    if (const int error = WriteAll(file.Get(), content))
        Fail("Cannot write", path, error);
    if (::ftruncate(file.Get(), size) != 0)
        Fail("Cannot write", path, errno);
    if (::fsync(file.Get()) != 0)
        Fail("Cannot flush", path, errno);
}

}  // namespace ortavo
