#include "PortSettings.h"

#include "ComPort.h"
#include "EComPort.h"
#include "IniFile.h"
#include "ValueTexts.h"

#include <exception>

namespace ortavo {
namespace {

constexpr std::int32_t kCustomBaudRateFallback = 9600;

std::string ReadKey(const TIniDocument& ini, const char* key, std::string_view fallback) {
    return ini.ReadString(kPortSettingsSection, key, fallback);
}

void WriteKey(TIniDocument& ini, const char* key, std::string_view value) {
    ini.WriteString(kPortSettingsSection, key, value);
}

}  // namespace

// The file is read once; each key falls back to what the keys before it left.
TPortSettings ReadPortSettings(const std::string& path, const TPortSettings& fallback) {
    const TIniDocument ini = ReadIniFile(path);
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

// All keys are edited in memory and the file is replaced once, so that a store that dies or
// fails leaves the whole old file, never a mix of old and new keys.
void WritePortSettings(const std::string& path, const TPortSettings& s) {
    UpdateIniFile(path, [&](TIniDocument& ini) {
        WriteKey(ini, "Port", s.Port);
        WriteKey(ini, "BaudRate", BaudRateText(s.BaudRate));
        if (s.BaudRate == TBaudRate::brCustom)
            ini.WriteInteger(kPortSettingsSection, "CustomBaudRate", s.CustomBaudRate);
        WriteKey(ini, "StopBits", StopBitsText(s.StopBits));
        WriteKey(ini, "DataBits", DataBitsText(s.DataBits));
        WriteKey(ini, "Parity", ParityText(s.Parity));
        WriteKey(ini, "FlowControl", FlowControlText(s.FlowControlKind()));
    });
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
