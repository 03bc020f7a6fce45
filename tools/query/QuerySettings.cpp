#include "tools/query/QuerySettings.h"

#include "tools/query/SettingsFileState.h"
#include "config/SettingsPath.h"

namespace ortavo::query {

namespace {

// The window's program file, whose settings file SettingsPathFor names.
constexpr const char* kWindowProgram = "ortavo-check";

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

TPortSettings DefaultsWithoutPort() {
    TPortSettings settings;
    settings.Port.clear();
    return settings;
}

void ApplyLineOverrides(TPortSettings& settings, const TSettingsOverrides& overrides) {
    if (overrides.BaudRate)
        settings.BaudRate = *overrides.BaudRate;
    if (overrides.CustomBaudRate)
        settings.CustomBaudRate = *overrides.CustomBaudRate;
    if (overrides.DataBits)
        settings.DataBits = *overrides.DataBits;
    if (overrides.Parity)
        settings.Parity = *overrides.Parity;
    if (overrides.StopBits)
        settings.StopBits = *overrides.StopBits;
    if (overrides.FlowControl)
        settings.SetFlowControlKind(*overrides.FlowControl);
}

std::string DefaultSettingsPath(const std::string& programPath) {
#ifdef _WIN32
    // As SettingsPathFor splits a Windows path: the module file name has backslashes, and
    // "C:ortavo-query.exe" lies in the drive's current folder.
    const std::size_t slash = programPath.find_last_of("\\/:");
#else
    const std::size_t slash = programPath.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "" : programPath.substr(0, slash + 1);
    return SettingsPathFor(folder + kWindowProgram);
}

std::optional<std::string> SettingsFileToRead(const std::optional<std::string>& named,
                                              const std::string& defaultPath) {
    const std::string path = named.value_or(defaultPath);
    const TSettingsFileState state = LookAtSettingsFile(path);
    if (!named && !state.Exists)
        return std::nullopt;
    if (!state.Problem.empty())
        throw EUsage("cannot read the settings file " + Quoted(path) + ": " + state.Problem);
    return path;
}

// A file that was there a moment ago and could not be read now is no file without a port: the
// run would go on with settings that are not the file's.
TPortSettings QuerySettings(const std::optional<std::string>& path,
                            const TSettingsOverrides& overrides, const TLockWait& wait) {
    TPortSettings settings = DefaultsWithoutPort();
    if (path) {
        const TSettingsRead read = ReadPortSettings(*path, settings, wait);
        if (read.File.Outcome != TFileReadOutcome::Read)
            throw EUsage("cannot read the settings file " + Quoted(*path) + ": " +
                         read.File.Reason());
        settings = read.Settings;
    }
    if (overrides.Port)
        settings.Port = *overrides.Port;
    if (settings.Port.empty())
        throw EUsage(path ? "no port: the settings file " + Quoted(*path) +
                                " names none; give --port"
                          : "no port: give --port or --settings");
    ApplyLineOverrides(settings, overrides);
    return settings;
}

}  // namespace ortavo::query
