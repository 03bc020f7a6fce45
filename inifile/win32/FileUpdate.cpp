#include "inifile/FileUpdate.h"

#include "inifile/EIniFile.h"
#include "inifile/StaleTemps.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

#include <atomic>

// The small helpers below return the system error code of their failure (GetLastError), 0 for
// success; the steps of an update turn a failure into EIniFile with the file's name and code.

namespace ortavo {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD error) {
    throw EIniFile(what + " " + path + " (Error: " + std::to_string(error) + ")");
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw EIniFile(what + " " + path);
}

HANDLE OpenForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD ReadAll(HANDLE file, std::string& into) {
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return GetLastError();
        if (got == 0)
            return 0;
        into.append(buffer, got);
    }
}

DWORD WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD put = 0;
        if (!WriteFile(file, bytes.data(), chunk, &put, nullptr))
            return GetLastError();
        bytes.remove_prefix(put);
    }
    return 0;
}

bool RefusesNewFiles(DWORD error) {
    return error == ERROR_ACCESS_DENIED;
}

// The system calls of the stale temp files' tidying, in the folder of one settings file.
class TWin32TempFolder final : public ITempFolder {
public:
    explicit TWin32TempFolder(const std::string& folder) : folder_(folder) {}

    std::vector<std::string> Names() override {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA(Path("*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do
            names.emplace_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }
    // A process that this user may not examine is there all the same.
    bool ProcessRunning(unsigned long processId) override {
        const TWin32Handle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId)));
        if (!process.Valid())
            return GetLastError() != ERROR_INVALID_PARAMETER;
        DWORD code = 0;
        return !GetExitCodeProcess(process.Get(), &code) || code == STILL_ACTIVE;
    }
    std::optional<std::chrono::seconds> RegularFileAge(const std::string& name) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(Path(name).c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)))
            return std::nullopt;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // File times count 100 ns steps.
        const auto Steps = [](const FILETIME& time) {
            return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        return std::chrono::seconds((Steps(now) - Steps(data.ftLastWriteTime)) / 10'000'000);
    }
    void Remove(const std::string& name) override { DeleteFileA(Path(name).c_str()); }

private:
    std::string Path(const std::string& name) const {
        const bool separated =
            folder_.ends_with('\\') || folder_.ends_with('/') || folder_.ends_with(':');
        return folder_ + (separated ? "" : "\\") + name;
    }

    std::string folder_;
};

}  // namespace

struct TFileUpdate::Target {
    std::string path;
    std::string folder;
    std::string name;
    bool exists = false;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;

    DWORD CreateTemp(std::string& temp, HANDLE& created) const;
    void ReplaceByRename(HANDLE created, const std::string& temp, std::string_view content) const;
    void WriteInPlace(std::string_view content) const;
};

// Windows takes no lock, so nothing waits: wait is not used.
TFileRead ReadWholeFile(const std::string& path, const TLockWait&) {
    TWin32Handle file(OpenForReading(path));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {{TFileReadOutcome::Missing, 0}, {}};
        return {{TFileReadOutcome::Failed, static_cast<int>(error)}, {}};
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        return {{TFileReadOutcome::NotRegular, 0}, {}};
    TFileRead read{{TFileReadOutcome::Read, 0}, {}};
    if (const DWORD error = ReadAll(file.Get(), read.Bytes))
        return {{TFileReadOutcome::Failed, static_cast<int>(error)}, {}};
    return read;
}

TFileUpdate::TFileUpdate(const std::string& path, const TLockWait&)
    : target_(std::make_unique<Target>()) {
    Target& t = *target_;
    t.path = path;
    const std::size_t separator = path.find_last_of("\\/:");
    t.folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
    t.name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (t.name.empty())
        Fail("No file name in", path);

    const DWORD folder = GetFileAttributesA(t.folder.c_str());
    if (folder == INVALID_FILE_ATTRIBUTES)
        Fail("Cannot find the folder", t.folder, GetLastError());
    if (!(folder & FILE_ATTRIBUTE_DIRECTORY))
        Fail("Not a folder:", t.folder);

    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return;
        Fail("Cannot examine", path, error);
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        Fail("Not a regular file:", path);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        Fail("Read-only file", path);
    TWin32Handle file(OpenForReading(path));
    if (!file.Valid())
        Fail("Cannot open", path, GetLastError());
    if (const DWORD error = ReadAll(file.Get(), content_))
        Fail("Cannot read", path, error);
    t.exists = true;
    t.attributes = attributes;
}

TFileUpdate::~TFileUpdate() = default;

// The system error of the failure, 0 with created and temp set.
DWORD TFileUpdate::Target::CreateTemp(std::string& temp, HANDLE& created) const {
    static std::atomic<unsigned> sequence{0};
    const std::string separator =
        folder.ends_with('\\') || folder.ends_with('/') || folder.ends_with(':') ? "" : "\\";
    const TTempNames names(name);
    for (int attempt = 0;; ++attempt) {
        temp = folder + separator + names.Name(GetCurrentProcessId(), sequence++);
        created = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE)
            return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 100)
            return error;
    }
}

void TFileUpdate::Replace(std::string_view content) {
    Target& t = *target_;
    std::string temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    const DWORD error = t.CreateTemp(temp, created);
    const TUpdateWay way = ChooseUpdateWay(error == 0, RefusesNewFiles(error), t.exists);
    if (way == TUpdateWay::Rename)
        t.ReplaceByRename(created, temp, content);
    else if (way == TUpdateWay::InPlace)
        t.WriteInPlace(content);
    else
        Fail("Cannot create a file in", t.folder, error);
    content_ = content;
    t.exists = true;
    if (way == TUpdateWay::Rename) {
        TWin32TempFolder tempFolder(t.folder);
        RemoveStaleTemps(TTempNames(t.name), GetCurrentProcessId(), tempFolder);
    }
}

// A store killed before its rename leaves its temp file, for a later store to remove.
void TFileUpdate::Target::ReplaceByRename(HANDLE created, const std::string& temp,
                                          std::string_view content) const {
    TWin32Handle file(created);
    struct Remover {
        const std::string* path;
        ~Remover() {
            if (path)
                DeleteFileA(path->c_str());
        }
    } remover{&temp};

    if (const DWORD error = WriteAll(file.Get(), content))
        Fail("Cannot write", temp, error);
    if (!FlushFileBuffers(file.Get()))
        Fail("Cannot flush", temp, GetLastError());
    if (const DWORD error = file.Close())
        Fail("Cannot close", temp, error);
    if (exists && !SetFileAttributesA(temp.c_str(), attributes))
        Fail("Cannot set the attributes of", temp, GetLastError());
    if (!MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail("Cannot replace", path, GetLastError());
    remover.path = nullptr;
}

// Not crash-safe: a store killed half-way leaves a mix. The file is grown to the new size
// first, so a full disk fails before any byte has changed.
void TFileUpdate::Target::WriteInPlace(std::string_view content) const {
    TWin32Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        Fail("Cannot open", path, GetLastError());
    LARGE_INTEGER oldSize{};
    if (!GetFileSizeEx(file.Get(), &oldSize))
        Fail("Cannot examine", path, GetLastError());
    const auto SetSize = [&](LONGLONG size) {
        LARGE_INTEGER at{};
        at.QuadPart = size;
        return SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
    };
    const auto size = static_cast<LONGLONG>(content.size());
    if (size > oldSize.QuadPart && !SetSize(size)) {
        const DWORD error = GetLastError();
        SetSize(oldSize.QuadPart);
        Fail("No room to write", path, error);
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN))
        Fail("Cannot write", path, GetLastError());
    if (const DWORD error = WriteAll(file.Get(), content))
        Fail("Cannot write", path, error);
    if (!SetSize(size))
        Fail("Cannot write", path, GetLastError());
    if (!FlushFileBuffers(file.Get()))
        Fail("Cannot flush", path, GetLastError());
    if (const DWORD error = file.Close())
        Fail("Cannot close", path, error);
}

}  // namespace ortavo
