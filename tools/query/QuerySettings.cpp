#include "QuerySettings.h"

#include "SettingsPath.h"

namespace ortavo::query {

namespace {

// The window's program file, whose settings file SettingsPathFor names.
constexpr const char* kWindowProgram = "ortavo-check";

}  // namespace

std::string DefaultSettingsPath(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : programPath.substr(0, slash + 1);
    return SettingsPathFor(folder + kWindowProgram);
}

TPortSettings QuerySettings(const std::string& path, const TSettingsOverrides& overrides) {
    TPortSettings settings = ReadPortSettings(path);
    if (overrides.Port)
        settings.Port = *overrides.Port;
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
    return settings;
}

}  // namespace ortavo::query
