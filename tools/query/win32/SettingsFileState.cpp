#include "tools/query/SettingsFileState.h"

#include "base/SameText.h"
#include "base/win32/SystemText.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

#include <string_view>

namespace ortavo::query {
namespace {

constexpr const char* kNotAFile = "not a regular file";

// The names Windows keeps for its devices in every folder, with any extension: "COM1.INI"
// opens the first serial port.
bool IsReservedDeviceName(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (SameText(name, device))
            return true;
    }
    return name.size() == 4 && (SameText(name.substr(0, 3), "COM") || SameText(name.substr(0, 3), "LPT")) &&
           name[3] >= '0' && name[3] <= '9';
}

// "\\.\COM7", "\\.\pipe\x", "\\?\GLOBALROOT\...": the device namespace, unless it only spells
// a drive's or a share's path the long way ("\\?\C:\x.INI", "\\?\UNC\host\share\x.INI").
bool IsDeviceNamespace(std::string_view path) {
    if (!path.starts_with("\\\\.\\") && !path.starts_with("\\\\?\\"))
        return false;
    const std::string_view rest = path.substr(4);
    const bool drive = rest.size() >= 3 && rest[1] == ':' && (rest[2] == '\\' || rest[2] == '/') &&
                       ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    return !drive && !(rest.size() > 4 && SameText(rest.substr(0, 4), "UNC\\"));
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A symbolic link or a junction: its target is another name, which might be a device.
bool LeadsToAnotherName(const std::string& path) {
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(found.dwReserved0);
}

}  // namespace

// A device is known by its name before any system call: asking Windows for the attributes of
// "COM1" opens the port, which raises its modem lines. A name that passes is a disk file or
// nothing, and opening a disk file for reading has no effect beyond the open, so whether it
// can be read is asked of the open itself. A link is not followed: its target could be a
// device by a name that no rule here sees.
TSettingsFileState LookAtSettingsFile(const std::string& path) {
    // The long form's prefix "\\?\" is no wildcard.
    const std::size_t prefix = path.starts_with("\\\\?\\") ? 4 : 0;
    if (path.find_first_of("*?", prefix) != std::string::npos)
        return {false, SystemErrorWords(ERROR_INVALID_NAME)};
    if (IsReservedDeviceName(path) || IsDeviceNamespace(path))
        return {true, kNotAFile};
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes)) {
        const DWORD error = GetLastError();
        return {!IsMissing(error), SystemErrorWords(error)};
    }
    if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {true, "a folder"};
    if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && LeadsToAnotherName(path))
        return {true, "a link, which is not followed: name the file it leads to"};
    const TWin32Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return {true, SystemErrorWords(GetLastError())};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        return {true, kNotAFile};
    return {true, {}};
}

}  // namespace ortavo::query
