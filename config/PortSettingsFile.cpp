#include "config/PortSettings.h"

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "inifile/IniFile.h"
#include "config/ValueTexts.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace ortavo {
namespace {

constexpr std::int32_t kCustomBaudRateFallback = 9600;

using TKeyTexts = std::vector<std::pair<const char*, std::string>>;

// The keys as a store writes them, in the file's order: the custom rate only while custom.
TKeyTexts KeyTexts(const TPortSettings& s) {
    TKeyTexts keys;
    keys.emplace_back("Port", s.Port);
    keys.emplace_back("BaudRate", BaudRateText(s.BaudRate));
    if (s.BaudRate == TBaudRate::brCustom)
        keys.emplace_back("CustomBaudRate", std::to_string(s.CustomBaudRate));
    keys.emplace_back("StopBits", StopBitsText(s.StopBits));
    keys.emplace_back("DataBits", DataBitsText(s.DataBits));
    keys.emplace_back("Parity", ParityText(s.Parity));
    keys.emplace_back("FlowControl", FlowControlText(s.FlowControlKind()));
    return keys;
}

void WriteKeys(TIniDocument& ini, const TKeyTexts& keys) {
    for (const auto& [key, text] : keys)
        ini.WriteString(kPortSettingsSection, key, text);
}

// The keys of now whose texts differ from was's: a custom rate counts as changed when the
// rate became custom.
TKeyTexts ChangedKeys(const TPortSettings& was, const TPortSettings& now) {
    const TKeyTexts before = KeyTexts(was);
    TKeyTexts changed;
    for (auto& key : KeyTexts(now)) {
        const bool same = std::any_of(before.begin(), before.end(), [&](const auto& old) {
            return std::string_view(old.first) == key.first && old.second == key.second;
        });
        if (!same)
            changed.push_back(std::move(key));
    }
    return changed;
}

}  // namespace

// Each key falls back to what the keys before it left.
TPortSettings PortSettingsIn(const TIniDocument& ini, std::string_view section,
                             const TPortSettings& fallback) {
    const auto ReadKey = [&](const char* key, std::string_view keyFallback) {
        return ini.ReadString(section, key, keyFallback);
    };
    TPortSettings s = fallback;
    s.Port = ReadKey("Port", s.Port);
    s.BaudRate = BaudRateFromText(ReadKey("BaudRate", BaudRateText(s.BaudRate)));
    if (s.BaudRate == TBaudRate::brCustom)
        s.CustomBaudRate = ini.ReadInteger(section, "CustomBaudRate", kCustomBaudRateFallback);
    s.StopBits = StopBitsFromText(ReadKey("StopBits", StopBitsText(s.StopBits)));
    s.DataBits = DataBitsFromText(ReadKey("DataBits", DataBitsText(s.DataBits)));
    s.Parity = ParityFromText(ReadKey("Parity", ParityText(s.Parity)));
    s.SetFlowControlKind(
        FlowControlFromText(ReadKey("FlowControl", FlowControlText(s.FlowControlKind()))));
    return s;
}

// The file is read once.
TSettingsRead ReadPortSettings(const std::string& path, const TPortSettings& fallback,
                               const TLockWait& wait) {
    const TIniFileRead read = ReadIniFile(path, wait);
    return {read.Status, PortSettingsIn(read.Document, kPortSettingsSection, fallback)};
}

// All keys are edited in memory and the file is replaced once, so that a store that dies or
// fails leaves the whole old file, never a mix of old and new keys.
void WritePortSettings(const std::string& path, const TPortSettings& s, const TLockWait& wait) {
    UpdateIniFile(
        path, [&](TIniDocument& ini) { WriteKeys(ini, KeyTexts(s)); }, wait);
}

// The operator is told only the fixed text; the cause stays nested for a log or a debugger.
TSettingsLoad LoadPortSettings(TComPort& port, const std::string& path, const TLockWait& wait) {
    const TSettingsRead read = ReadPortSettings(path, TPortSettings::Of(port), wait);
    try {
        read.Settings.ApplyTo(port);
    } catch (const std::exception&) {
        std::throw_with_nested(EComPort(CE_LoadFailed));
    }
    return {read.File, TPortSettings::Of(port)};
}

// Writing only what changed, rather than refusing the store until a load has read the file,
// keeps the operator's choice and everything the file said besides; the window loads only
// when it is shown, so a refusal would last until the program is started again.
bool StorePortSettings(TComPort& port, const std::string& path, TSettingsLoad& since,
                       const TLockWait& wait) {
    const TPortSettings now = TPortSettings::Of(port);
    const bool known = since.File.Known();
    if (!known && now == since.Settings)
        return true;
    try {
        UpdateIniFile(
            path,
            [&](TIniDocument& ini) {
                WriteKeys(ini, known ? KeyTexts(now) : ChangedKeys(since.Settings, now));
            },
            wait);
    } catch (const EIniWaitGivenUp&) {
        return false;
    } catch (const std::exception&) {
        std::throw_with_nested(EComPort(CE_StoreFailed));
    }
    since.Settings = now;
    return true;
}

void StorePortSettings(TComPort& port, const std::string& path) {
    TSettingsLoad found;
    StorePortSettings(port, path, found);
}

}  // namespace ortavo
