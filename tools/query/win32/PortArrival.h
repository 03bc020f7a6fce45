#pragma once
// Waiting for a port that is not there yet: a bench slot whose adapter is plugged in later, a
// virtual port that is made after the run began.

#include "tools/query/win32/RunStop.h"
#include "tools/query/win32/SlotDevice.h"

#include <chrono>
#include <string>

namespace ortavo::query {

enum class TArrival { Present, TimedOut, Stopped };

// Blocks until the port named portName (COM7, \\.\COM7) is there as PortIsThere
// (SlotDevice.h) tells it with serialComm (Present), until deadline (TimedOut), or until stop is raised
// (Stopped; kNoStop: none). A port that is there at the call is Present at once, whatever
// stop says. time_point::max() waits without end.
//
// It never polls: the system registers each serial port that arrives in SERIALCOMM, and a
// registry notification on that key (on its parent until the key itself is made, with the
// first port) wakes the wait, which then looks again. Nothing wakes the thread while the
// key does not change. A port whose driver registers no SERIALCOMM value and that is not
// there at the call is seen at the deadline only. Raises std::runtime_error with the system's
// words when the key cannot be watched.
TArrival WaitForPort(const std::string& portName, std::chrono::steady_clock::time_point deadline,
                     TStopHandle stop, const TSerialCommKey& serialComm = {});

}  // namespace ortavo::query
