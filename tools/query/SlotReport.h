#pragma once
// A query's lines in a run over several slots (or commands), where each line must say whose
// it is: the plain value line, the error line and the JSON object.

#include "tools/query/SlotQuery.h"

#include <string>

namespace ortavo::query {

// SLOT, PORT, COMMAND and the value as PlainText shows it, tab-separated; no line without a
// value. Control bytes of the slot's and the port's names show as \xNN, as in a value.
std::string SlotValueLine(const TSlotQuery& query);

// "SLOT: " and the error line.
std::string SlotErrorLine(const TSlotQuery& query);
std::string SlotErrorLine(const std::string& slot, const std::string& error);

// The query's JsonLine with "slot", "port" and "identity" (an object of the known fields)
// first.
std::string SlotJsonLine(const TSlotQuery& query);

}  // namespace ortavo::query
