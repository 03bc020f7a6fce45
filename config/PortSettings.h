#pragma once
// The port's basic settings as one plain value, and the two ways it travels: to and from a
// TComPort, and to and from the settings file.
//
//     TPortSettings s = TPortSettings::Of(port);   // what the port holds now
//     s.BaudRate = TBaudRate::br9600;
//     s.ApplyTo(port);                             // one batch, as the settings file's load
//
//     TSettingsRead f = ReadPortSettings(path);    // the file over the window's defaults,
//     if (f.File.Outcome == TFileReadOutcome::Read) // and whether the file was read
//         WritePortSettings(path, f.Settings);     // raises EIniFile
//
// The settings file: section "ComPort", keys "Port", "BaudRate", "CustomBaudRate" (only while
// the rate is custom), "StopBits", "DataBits", "Parity" and "FlowControl", in that order,
// spelt with the value texts of ValueTexts.h. No other key of the file is read or changed.

#include "link/ComTypes.h"
#include "inifile/FileRead.h"
#include "inifile/LockWait.h"

#include <string>
#include <string_view>

namespace ortavo {

class TComPort;
class TIniDocument;

struct TPortSettings {
    // The defaults are the main window's.
    std::string Port = "COM1";
    TBaudRate BaudRate = TBaudRate::br115200;
    int CustomBaudRate = 9600;  // the line's rate while BaudRate is brCustom
    TDataBits DataBits = TDataBits::dbEight;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TParityBits Parity = TParityBits::prNone;
    // The four flow-control flags that the single flow-control value stands for. The port's
    // other flow-control flags are fixed and not part of the value.
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    bool OutCTSFlow = false;
    bool XonXoffOut = false;
    bool XonXoffIn = false;

    bool operator==(const TPortSettings&) const = default;

    // The single flow-control value of the four flags; setting fcCustom leaves them.
    TFlowControl FlowControlKind() const;
    void SetFlowControlKind(TFlowControl kind);

    static TPortSettings Of(const TComPort& port);

    // Sets the port's basic settings in one batch: Port first (an open port reopens under a
    // new name at once), then the rate, the custom rate, stop bits, data bits, parity and
    // flow control; an open port gets the line once, when the batch closes. A failure stops
    // at that setting, leaves the earlier ones set, still closes the batch and is raised.
    void ApplyTo(TComPort& port) const;
};

inline constexpr const char* kPortSettingsSection = "ComPort";

// The settings in a file, and how the file's read ended.
struct TSettingsRead {
    TFileReadStatus File;
    TPortSettings Settings;  // the fallback where the file was not read
};

// The settings in the file at path, each key that is missing taken from fallback (the custom
// rate, read only when the rate read is custom, falls back to 9600). A file that was not read
// (File tells why: none there, a lock, a race, a failure) gives fallback; a text that matches
// no value text gives its table's fallback.
TSettingsRead ReadPortSettings(const std::string& path, const TPortSettings& fallback = {},
                               const TLockWait& wait = {});

// The same keys read from another section of a file read already (a rack file's slot).
TPortSettings PortSettingsIn(const TIniDocument& ini, std::string_view section,
                             const TPortSettings& fallback);

// Writes the seven keys (the custom rate only while custom) to the file at path as one
// replacement of the file, and none when the file says all of it already. Raises EIniFile,
// with the file's name and the system's reason, when the file cannot be written; nothing is
// written then.
void WritePortSettings(const std::string& path, const TPortSettings& settings,
                       const TLockWait& wait = {});

// What the main window's load found of its settings file, which decides what its stores may
// write. The default stands for a load that found no file.
struct TSettingsLoad {
    TFileReadStatus File;
    // What the port had after the load, and after each store since.
    TPortSettings Settings;
};

// The main window's load: the file over the port's current settings, applied in one batch.
// Raises EComPort code 17 "Failed to load settings" when the port refuses a setting (an
// open port that cannot be reopened under the name read) or closing the batch fails; the
// cause is nested in it (std::rethrow_if_nested). A missing file, section or key is no error,
// and neither is a file that could not be read: the port keeps its settings, and the result
// says why, for the stores after it.
TSettingsLoad LoadPortSettings(TComPort& port, const std::string& path, const TLockWait& wait = {});

// The main window's store of the port's current settings, after the load (and the stores)
// that since tells of; since.Settings becomes what was stored. After a load that knew the
// file (it read it, or found none) every key is written, as always. After one that could not
// read it (a lock, a race, a failure), the window has never seen what the file says: only the
// keys whose values changed since are written, over the file as the store reads it under its
// own lock, and a store that changed nothing does not touch the file. Returns false, having
// written nothing, when the wait's hook gave the wait for the lock up. Raises EComPort code 16
// "Failed to store settings", with the file's failure nested in it; the file is then as it
// was.
bool StorePortSettings(TComPort& port, const std::string& path, TSettingsLoad& since,
                       const TLockWait& wait = {});

// As after a load that knew the file: every key is written.
void StorePortSettings(TComPort& port, const std::string& path);

}  // namespace ortavo
