#include "config/PortSettings.h"

#include "link/ComPort.h"

namespace ortavo {
namespace {

// The one flow-control mapping lives in TComFlowControl; the value lends it its four flags
// and takes them back.
TComFlowControl WithFlags(TComFlowControl flow, const TPortSettings& s) {
    flow.ControlRTS = s.ControlRTS;
    flow.OutCTSFlow = s.OutCTSFlow;
    flow.XonXoffOut = s.XonXoffOut;
    flow.XonXoffIn = s.XonXoffIn;
    return flow;
}

void TakeFlags(TPortSettings& s, const TComFlowControl& flow) {
    s.ControlRTS = flow.ControlRTS;
    s.OutCTSFlow = flow.OutCTSFlow;
    s.XonXoffOut = flow.XonXoffOut;
    s.XonXoffIn = flow.XonXoffIn;
}

void SetAll(TComPort& port, const TPortSettings& s) {
    port.SetPort(s.Port);
    port.SetBaudRate(s.BaudRate);
    port.SetCustomBaudRate(s.CustomBaudRate);
    port.SetStopBits(s.StopBits);
    port.SetDataBits(s.DataBits);
    port.SetParityBits(s.Parity);
    port.SetFlowControl(WithFlags(port.FlowControl(), s));
}

}  // namespace

TFlowControl TPortSettings::FlowControlKind() const {
    return WithFlags(TComFlowControl{}, *this).Kind();
}

void TPortSettings::SetFlowControlKind(TFlowControl kind) {
    TComFlowControl flow = WithFlags(TComFlowControl{}, *this);
    flow.ApplyKind(kind);
    TakeFlags(*this, flow);
}

TPortSettings TPortSettings::Of(const TComPort& port) {
    TPortSettings s;
    s.Port = port.Port();
    s.BaudRate = port.BaudRate();
    s.CustomBaudRate = port.CustomBaudRate();
    s.DataBits = port.DataBits();
    s.StopBits = port.StopBits();
    s.Parity = port.Parity().Bits;
    TakeFlags(s, port.FlowControl());
    return s;
}

void TPortSettings::ApplyTo(TComPort& port) const {
    port.BeginBatch();
    try {
        SetAll(port, *this);
    } catch (...) {
        // Inside a batch only a reopen under the new name can fail, and it leaves the port
        // closed: closing the batch then sends nothing, and the reopen's failure is raised.
        port.EndBatch();
        throw;
    }
    port.EndBatch();
}

}  // namespace ortavo
