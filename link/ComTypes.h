#pragma once
// Value types of the serial line settings. Names follow the component's published
// properties, so that settings files and dialogs can be written against them directly.

#include <cstdint>
#include <string>

namespace ortavo {

enum class TBaudRate {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};

enum class TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum class TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };

// The single flow-control value that the settings file and the setup dialog show.
enum class TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };

enum class TSyncMethod { smThreadSync, smWindowSync, smNone };

// Line events, as bits of TComEvents.
enum TComEvent : std::uint32_t {
    evRxChar = 1u << 0,
    evTxEmpty = 1u << 1,
    evRxFlag = 1u << 2,
    evRing = 1u << 3,
    evBreak = 1u << 4,
    evCTS = 1u << 5,
    evDSR = 1u << 6,
    evError = 1u << 7,
    evRLSD = 1u << 8,
    evRx80Full = 1u << 9,
};
using TComEvents = std::uint32_t;
inline constexpr TComEvents AllComEvents = (1u << 10) - 1;

// Line speed in bits per second for every rate but brCustom.
int BaudRateValue(TBaudRate rate);

struct TComFlowControl {
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrDisable;
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    bool DSRSensitivity = false;
    bool TxContinueOnXoff = false;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    std::uint8_t XonChar = 17;
    std::uint8_t XoffChar = 19;

    bool operator==(const TComFlowControl&) const = default;

    // The single value derived from ControlRTS, OutCTSFlow and the two XON/XOFF flags.
    TFlowControl Kind() const;
    // Sets the four flags for kind; fcCustom leaves them as they are.
    void ApplyKind(TFlowControl kind);
};

struct TComParity {
    TParityBits Bits = TParityBits::prNone;
    bool Check = false;
    bool Replace = false;
    std::uint8_t ReplaceChar = 0;

    bool operator==(const TComParity&) const = default;
};

struct TComBuffer {
    int InputSize = 1024;
    int OutputSize = 1024;

    bool operator==(const TComBuffer&) const = default;
};

// Milliseconds; ReadInterval -1 stands for "return at once with what is waiting".
struct TComTimeouts {
    int ReadInterval = -1;
    int ReadTotalMultiplier = 0;
    int ReadTotalConstant = 0;
    int WriteTotalMultiplier = 100;
    int WriteTotalConstant = 1000;

    bool operator==(const TComTimeouts&) const = default;
};

// Everything the operating-system layer needs to set up the line.
struct TLineSettings {
    TBaudRate BaudRate = TBaudRate::br115200;
    int CustomBaudRate = 9600;
    TDataBits DataBits = TDataBits::dbEight;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TComParity Parity;
    TComFlowControl FlowControl;
    bool DiscardNull = false;
    std::uint8_t EventChar = 0;

    bool operator==(const TLineSettings&) const = default;

    // The rate the line runs at: CustomBaudRate for brCustom, else the table's rate.
    int Speed() const;
};

// What a command sent with Ask (TComPort, ISerialDevice) got.
struct TAnswer {
    int Sent = 0;    // bytes of the command that left; the reply is waited for only when all did
    int Got = 0;     // bytes of the reply read: all of them, or those that had come by the limit
    // Bytes behind a whole reply when it came: read with it (Trailing), or, where the device
    // only counts them, left waiting.
    int Behind = 0;
    std::string Trailing;  // the bytes behind the reply that were read with it, as they came
};

}  // namespace ortavo
