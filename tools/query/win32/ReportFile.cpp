// A report file written whole on Windows: a new file beside it, flushed, moved over it.

#include "tools/query/JUnitReport.h"

#include "base/win32/SystemText.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw std::runtime_error("Cannot write " + path + ": " + why);
}

[[noreturn]] void Fail(const std::string& path, DWORD error) {
    Fail(path, SystemErrorWords(error));
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A name of its own per process and call: two threads or programs writing one report do not
// share a temporary file.
std::string NewTempPath(const std::filesystem::path& target) {
    static std::atomic<unsigned> calls{0};
    // Appended piece by piece: GCC 12's -O3 sees an overlap in "." + a temporary that is none.
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(GetCurrentProcessId());
    name += '.';
    name += std::to_string(calls++);
    name += ".tmp";
    return (target.parent_path() / name).string();
}

class TTempFile {
public:
    explicit TTempFile(const std::filesystem::path& target) {
        for (int tries = 0; tries < 100; ++tries) {
            path_ = NewTempPath(target);
            file_ = TWin32Handle(CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_.Valid() || GetLastError() != ERROR_FILE_EXISTS)
                return;
        }
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    ~TTempFile() {
        file_.Reset();
        if (!moved_)
            DeleteFileA(path_.c_str());
    }

    bool Valid() const { return file_.Valid(); }
    HANDLE Get() const { return file_.Get(); }
    // CloseHandle's error, 0 for none: a late write error shows here.
    DWORD Close() { return file_.Close(); }
    // Over a file there, ReplaceFile keeps its security (the permission bits' counterpart);
    // the new file gets the old one's attributes first, so that the move's fallback keeps
    // them too. A link there or no file is replaced by the move.
    DWORD MoveTo(const std::string& target) {
        const DWORD attributes = GetFileAttributesA(target.c_str());
        const bool plainFile =
            attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (plainFile && (attributes & kKept) != 0 &&
            !SetFileAttributesA(path_.c_str(), attributes & kKept))
            return GetLastError();
        if (plainFile && ReplaceFileA(target.c_str(), path_.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            moved_ = true;
            return 0;
        }
        if (!MoveFileExA(path_.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return GetLastError();
        moved_ = true;
        return 0;
    }

private:
    std::string path_;
    TWin32Handle file_;
    bool moved_ = false;
};

}  // namespace

void WriteReportFile(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    // Windows would only say "access denied" for a folder.
    if (target.filename().empty() || IsFolder(path))
        Fail(path, "a folder");
    TTempFile temp(target);
    if (!temp.Valid())
        Fail(path, GetLastError());
    std::size_t written = 0;
    while (written < text.size()) {
        DWORD got = 0;
        if (!WriteFile(temp.Get(), text.data() + written, static_cast<DWORD>(text.size() - written),
                       &got, nullptr))
            Fail(path, GetLastError());
        if (got == 0)
            Fail(path, ERROR_WRITE_FAULT);
        written += got;
    }
    if (!FlushFileBuffers(temp.Get()))
        Fail(path, GetLastError());
    if (const DWORD error = temp.Close(); error != 0)
        Fail(path, error);
    if (const DWORD error = temp.MoveTo(path); error != 0)
        Fail(path, error);
}

}  // namespace ortavo::query
