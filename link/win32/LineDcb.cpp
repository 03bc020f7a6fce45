/*
 * Translates the program's line settings into the DCB that SetCommState takes. DcbFor starts from
 * a zeroed block and fills it field by field, while the helpers above it map the parity, stop bit,
 * RTS and DTR enumerations to Windows constants. It calls no system function, so it neither checks
 * the settings nor reports errors.
 */
#include "link/win32/LineDcb.h"

#include <algorithm>

namespace ortavo {
namespace {

BYTE ParityOf(TParityBits bits) {
    switch (bits) {
        case TParityBits::prNone: return NOPARITY;
        case TParityBits::prOdd: return ODDPARITY;
        case TParityBits::prEven: return EVENPARITY;
        case TParityBits::prMark: return MARKPARITY;
        case TParityBits::prSpace: return SPACEPARITY;
    }
    // Reached only by a value outside the enumeration, which is sent as no parity.
    return NOPARITY;
}

BYTE StopBitsOf(TStopBits bits) {
    switch (bits) {
        case TStopBits::sbOneStopBit: return ONESTOPBIT;
        case TStopBits::sbOne5StopBits: return ONE5STOPBITS;
        case TStopBits::sbTwoStopBits: return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

DWORD RtsControlOf(TRTSFlowControl rts) {
    switch (rts) {
        case TRTSFlowControl::rtsDisable: return RTS_CONTROL_DISABLE;
        case TRTSFlowControl::rtsEnable: return RTS_CONTROL_ENABLE;
        case TRTSFlowControl::rtsHandshake: return RTS_CONTROL_HANDSHAKE;
        case TRTSFlowControl::rtsToggle: return RTS_CONTROL_TOGGLE;
    }
    return RTS_CONTROL_DISABLE;
}

DWORD DtrControlOf(TDTRFlowControl dtr) {
    switch (dtr) {
        case TDTRFlowControl::dtrDisable: return DTR_CONTROL_DISABLE;
        case TDTRFlowControl::dtrEnable: return DTR_CONTROL_ENABLE;
        case TDTRFlowControl::dtrHandshake: return DTR_CONTROL_HANDSHAKE;
    }
    return DTR_CONTROL_DISABLE;
}

}  // namespace

DCB DcbFor(const TLineSettings& line, int inputSize) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // A negative speed would turn into a huge rate here, so SetLine refuses zero and below first.
    dcb.BaudRate = static_cast<DWORD>(line.Speed());
    // Windows supports only binary mode.
    dcb.fBinary = TRUE;
    dcb.fParity = line.Parity.Check;
    dcb.fOutxCtsFlow = line.FlowControl.OutCTSFlow;
    dcb.fOutxDsrFlow = line.FlowControl.OutDSRFlow;
    dcb.fDtrControl = DtrControlOf(line.FlowControl.ControlDTR);
    dcb.fDsrSensitivity = line.FlowControl.DSRSensitivity;
    dcb.fTXContinueOnXoff = line.FlowControl.TxContinueOnXoff;
    dcb.fOutX = line.FlowControl.XonXoffOut;
    dcb.fInX = line.FlowControl.XonXoffIn;
    // Replacement needs parity checking on as well; Replace alone has no effect.
    dcb.fErrorChar = line.Parity.Check && line.Parity.Replace;
    dcb.fNull = line.DiscardNull;
    dcb.fRtsControl = RtsControlOf(line.FlowControl.ControlRTS);
    // Otherwise an error would end pending reads and writes and block new ones until
    // ClearCommError is called.
    dcb.fAbortOnError = FALSE;
    // A WORD each: a buffer beyond 256 KiB keeps the largest threshold rather than a wrapped one.
    const WORD threshold = static_cast<WORD>(std::min(inputSize / 4, 0xFFFF));
    // With 1024 bytes both are 256: XOFF goes out when less than that is free, XON when less than
    // that is filled.
    dcb.XonLim = threshold;
    dcb.XoffLim = threshold;
    // The enumeration counts from five data bits, so a value of 3 gives 8.
    dcb.ByteSize = static_cast<BYTE>(5 + static_cast<int>(line.DataBits));
    dcb.Parity = ParityOf(line.Parity.Bits);
    dcb.StopBits = StopBitsOf(line.StopBits);
    dcb.XonChar = static_cast<char>(line.FlowControl.XonChar);
    dcb.XoffChar = static_cast<char>(line.FlowControl.XoffChar);
    dcb.ErrorChar = static_cast<char>(line.Parity.ReplaceChar);
    dcb.EvtChar = static_cast<char>(line.EventChar);
    return dcb;
}

}  // namespace ortavo
