// The CSV log's file on Windows: appended to in whole rows, each flushed to the disk.

#include "tools/query/CsvLog.h"

#include "base/win32/SystemText.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

#include <stdexcept>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, DWORD error) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + SystemErrorWords(error));
}

// Whether the disk file holds bytes after its last line end. The log is opened for appending
// alone; the last byte is read through a handle of its own. A file this user may not read is
// taken as ending in a line end.
bool EndsInsideALine(const std::string& path, LONGLONG size) {
    if (size == 0)
        return false;
    const TWin32Handle reader(CreateFileA(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!reader.Valid())
        return false;
    LARGE_INTEGER at{};
    at.QuadPart = size - 1;
    char last = '\n';
    DWORD got = 0;
    return SetFilePointerEx(reader.Get(), at, nullptr, FILE_BEGIN) &&
           ReadFile(reader.Get(), &last, 1, &got, nullptr) && got == 1 && last != '\n';
}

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
    // A pipe or the console has no size: it gets the header as a new file does.
    LONGLONG size = 0;
    if (GetFileType(file_->handle.Get()) == FILE_TYPE_DISK) {
        LARGE_INTEGER got{};
        if (!GetFileSizeEx(file_->handle.Get(), &got))
            Fail("Cannot examine", path, GetLastError());
        size = got.QuadPart;
    }
    lineOpen_ = EndsInsideALine(path, size);
    if (size == 0)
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
