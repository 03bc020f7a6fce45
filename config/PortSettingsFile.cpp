#include "PortSettings.h"

#include "ComPort.h"
#include "EComPort.h"
#include "IniFile.h"
#include "ValueTexts.h"

#include <exception>

namespace ortavo {
namespace {

constexpr std::int32_t kCustomBaudRateFallback = 9600;

std::string ReadKey(const TIniFile& ini, const char* key, std::string_view fallback) {
    return ini.ReadString(kPortSettingsSection, key, fallback);
}

}  // namespace

TPortSettings ReadPortSettings(const std::string& path, const TPortSettings& fallback) {
    const TIniFile ini(path);
    TPortSettings s = fallback;
    s.Port = ReadKey(ini, "Port", s.Port);
    s.BaudRate = BaudRateFromText(ReadKey(ini, "BaudRate", BaudRateText(s.BaudRate)));
    if (s.BaudRate == TBaudRate::brCustom)
        s.CustomBaudRate =
            ini.ReadInteger(kPortSettingsSection, "CustomBaudRate", kCustomBaudRateFallback);
    s.StopBits = StopBitsFromText(ReadKey(ini, "StopBits", StopBitsText(s.StopBits)));
    s.DataBits = DataBitsFromText(ReadKey(ini, "DataBits", DataBitsText(s.DataBits)));
    s.Parity = ParityFromText(ReadKey(ini, "Parity", ParityText(s.Parity)));
    s.SetFlowControlKind(
        FlowControlFromText(ReadKey(ini, "FlowControl", FlowControlText(s.FlowControlKind()))));
    return s;
}

void WritePortSettings(const std::string& path, const TPortSettings& s) {
    TIniFile ini(path);
    ini.WriteString(kPortSettingsSection, "Port", s.Port);
    ini.WriteString(kPortSettingsSection, "BaudRate", BaudRateText(s.BaudRate));
    if (s.BaudRate == TBaudRate::brCustom)
        ini.WriteInteger(kPortSettingsSection, "CustomBaudRate", s.CustomBaudRate);
    ini.WriteString(kPortSettingsSection, "StopBits", StopBitsText(s.StopBits));
    ini.WriteString(kPortSettingsSection, "DataBits", DataBitsText(s.DataBits));
    ini.WriteString(kPortSettingsSection, "Parity", ParityText(s.Parity));
    ini.WriteString(kPortSettingsSection, "FlowControl", FlowControlText(s.FlowControlKind()));
}

// The operator is told only the fixed text; the cause stays nested for a log or a debugger.
void LoadPortSettings(TComPort& port, const std::string& path) {
    const TPortSettings settings = ReadPortSettings(path, TPortSettings::Of(port));
    try {
        settings.ApplyTo(port);
    } catch (const std::exception&) {
        std::throw_with_nested(EComPort(CE_LoadFailed));
    }
}

void StorePortSettings(TComPort& port, const std::string& path) {
    try {
        WritePortSettings(path, TPortSettings::Of(port));
    } catch (const std::exception&) {
        std::throw_with_nested(EComPort(CE_StoreFailed));
    }
}

}  // namespace ortavo
