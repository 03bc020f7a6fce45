// The CSV log's file on Windows: appended to in whole rows, each flushed to the disk.

#include "tools/query/CsvLog.h"

#include "base/win32/SystemText.h"
#include "base/win32/Win32Handle.h"
#include "inifile/LockWait.h"

#include <windows.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, DWORD error) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + SystemErrorWords(error));
}

// Whether the disk file holds bytes after its last line end, read through reader.
bool EndsInsideALine(HANDLE reader, LONGLONG size) {
    if (size == 0)
        return false;
    LARGE_INTEGER at{};
    at.QuadPart = size - 1;
    char last = '\n';
    DWORD got = 0;
    return SetFilePointerEx(reader, at, nullptr, FILE_BEGIN) &&
           ReadFile(reader, &last, 1, &got, nullptr) && got == 1 && last != '\n';
}

// The file's lock for as long as a new log decides on its header and writes it. Every run
// that opens the log takes it first, so that of two runs starting on one new file only one
// sees it empty; the other waits for that header, which is written in a moment. Rows take no
// lock: each is one append. The wait is bounded, as the settings file's is: a holder that
// never lets go fails the run instead of hanging it.
//
// Windows' locks are mandatory: a locked byte cannot be read or written through any other
// handle, this process's own included. So the lock is on one byte far beyond any log's end,
// where it keeps out no reader and no other run's rows. It is taken through a handle with read
// access: a lock needs read or write access, and the appending handle has neither.
class THeaderLock {
public:
    THeaderLock(HANDLE handle, const std::string& path) : handle_(handle) {
        const int error = WaitForLock(
            [this] { return TryLock(); }, std::chrono::steady_clock::now() + kHeaderLockWait,
            nullptr, {ERROR_LOCK_VIOLATION, WAIT_TIMEOUT, ERROR_CANCELLED});
        held_ = error == 0;
        // A file system that has no locks leaves the header to the size alone.
        if (held_ || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
            return;
        if (error == WAIT_TIMEOUT)
            throw std::runtime_error("Cannot lock " + path +
                                     ": locked by another program for too long");
        Fail("Cannot lock", path, static_cast<DWORD>(error));
    }
    ~THeaderLock() {
        if (!held_)
            return;
        OVERLAPPED at = Where();
        UnlockFileEx(handle_, 0, 1, 0, &at);
    }
    THeaderLock(const THeaderLock&) = delete;
    THeaderLock& operator=(const THeaderLock&) = delete;

private:
    static OVERLAPPED Where() {
        OVERLAPPED at{};
        at.OffsetHigh = 0x40000000;  // byte 2^62
        return at;
    }

    int TryLock() {
        OVERLAPPED at = Where();
        if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return 0;
        return static_cast<int>(GetLastError());
    }

    HANDLE handle_;
    bool held_ = false;
};

}  // namespace

struct TCsvLog::TFile {
    TWin32Handle handle;
};

TCsvLog::TCsvLog(const std::string& path) : path_(path), file_(std::make_unique<TFile>()) {
    // Append access alone: each row lands at the end in one write, whatever else appends to
    // the file. Others may read it meanwhile (a spreadsheet, `type`), and append to it. Each
    // write reaches the disk before it returns (write-through), as a flushed row does on Linux.
    file_->handle = TWin32Handle(
        CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!file_->handle.Valid())
        Fail("Cannot open", path, GetLastError());
    // A pipe or the console has no size and no lock: it gets the header as a new file does.
    if (GetFileType(file_->handle.Get()) != FILE_TYPE_DISK) {
        WriteLine(CsvHeader());
        return;
    }
    // For the lock and the last byte: a handle of its own with read access.
    const TWin32Handle reader(CreateFileA(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A log this user may append to but not read is taken as ending in a line end, and its
    // header is left to its size, as before there was a lock.
    std::optional<THeaderLock> lock;
    if (reader.Valid())
        lock.emplace(reader.Get(), path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_->handle.Get(), &size))
        Fail("Cannot examine", path, GetLastError());
    lineOpen_ = reader.Valid() && EndsInsideALine(reader.Get(), size.QuadPart);
    if (size.QuadPart == 0)
        WriteLine(CsvHeader());
}

TCsvLog::~TCsvLog() = default;

void TCsvLog::WriteLine(const std::string& line) {
    const std::lock_guard lock(mutex_);
    const std::string bytes = (lineOpen_ ? "\n" : "") + line + "\n";
    std::size_t written = 0;
    DWORD error = 0;
    while (written < bytes.size()) {
        DWORD got = 0;
        if (!WriteFile(file_->handle.Get(), bytes.data() + written,
                       static_cast<DWORD>(bytes.size() - written), &got, nullptr)) {
            error = GetLastError();
            break;
        }
        if (got == 0) {
            error = ERROR_WRITE_FAULT;
            break;
        }
        written += got;
    }
    if (written > 0)
        lineOpen_ = bytes[written - 1] != '\n';
    if (error != 0)
        Fail("Cannot write", path_, error);
}

}  // namespace ortavo::query
