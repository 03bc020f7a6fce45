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

void ReadKeys(TComPort& port, const TIniFile& ini) {
    port.SetPort(ReadKey(ini, "Port", port.Port()));
    port.SetBaudRate(BaudRateFromText(ReadKey(ini, "BaudRate", BaudRateText(port.BaudRate()))));
    if (port.BaudRate() == TBaudRate::brCustom)
        port.SetCustomBaudRate(
            ini.ReadInteger(kPortSettingsSection, "CustomBaudRate", kCustomBaudRateFallback));
    port.SetStopBits(StopBitsFromText(ReadKey(ini, "StopBits", StopBitsText(port.StopBits()))));
    port.SetDataBits(DataBitsFromText(ReadKey(ini, "DataBits", DataBitsText(port.DataBits()))));
    port.SetParityBits(ParityFromText(ReadKey(ini, "Parity", ParityText(port.Parity().Bits))));
    port.SetFlowControlKind(FlowControlFromText(
        ReadKey(ini, "FlowControl", FlowControlText(port.FlowControlKind()))));
}

void WriteKeys(const TComPort& port, TIniFile& ini) {
    ini.WriteString(kPortSettingsSection, "Port", port.Port());
    ini.WriteString(kPortSettingsSection, "BaudRate", BaudRateText(port.BaudRate()));
    if (port.BaudRate() == TBaudRate::brCustom)
        ini.WriteInteger(kPortSettingsSection, "CustomBaudRate", port.CustomBaudRate());
    ini.WriteString(kPortSettingsSection, "StopBits", StopBitsText(port.StopBits()));
    ini.WriteString(kPortSettingsSection, "DataBits", DataBitsText(port.DataBits()));
    ini.WriteString(kPortSettingsSection, "Parity", ParityText(port.Parity().Bits));
    ini.WriteString(kPortSettingsSection, "FlowControl", FlowControlText(port.FlowControlKind()));
}

}  // namespace

void LoadPortSettings(TComPort& port, const std::string& path) {
    const TIniFile ini(path);
    port.BeginBatch();
    try {
        ReadKeys(port, ini);
    } catch (const std::exception&) {
        // The load failure is what the operator is told; a failure of closing the batch on
        // top of it (sending to a port whose reopening just failed) adds nothing to that.
        try {
            port.EndBatch();
        } catch (const std::exception&) {
        }
        throw EComPort(CE_LoadFailed);
    }
    try {
        port.EndBatch();
    } catch (const std::exception&) {
        throw EComPort(CE_LoadFailed);
    }
}

void StorePortSettings(TComPort& port, const std::string& path) {
    TIniFile ini(path);
    try {
        WriteKeys(port, ini);
    } catch (const std::exception&) {
        throw EComPort(CE_StoreFailed);
    }
}

}  // namespace ortavo
