#pragma once
// A run of battery and firmware queries over one slot or several: every slot on a thread of
// its own, with its own loop, port and session, so that each port lives and is given back on
// the thread that made it and one slow or failing device delays no other.
//
// The main thread takes the end signals (its TQueryLoop, made before any slot thread) and
// waits for the slots; on a signal it raises the run's stop (RunStop.h), which ends every
// slot's wait, and each slot closes its port. The reports are of what was done.

#include "tools/query/QueryOptions.h"
#include "tools/query/Slot.h"

#include <vector>

namespace ortavo::query {

// Asks every slot options.Commands, options.Repeat times, and reports each query as it comes
// (value lines, JSON, CSV) and the run at its end (summary, JUnit). Returns the exit status:
// the weightiest of every slot's queries and closes, or 128 + the signal that ended the run.
// The single-port run's output (one slot, one command, no rack file) is that of the tool
// before racks: no slot or port on its lines.
int RunSlots(const TQueryOptions& options, const std::vector<TSlot>& slots);

}  // namespace ortavo::query
