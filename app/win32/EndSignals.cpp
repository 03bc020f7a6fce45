#include "app/EndSignals.h"

namespace ortavo {

// A window program has no console, so no console control event comes to end it.
struct TEndSignals::TWatch {};

void TEndSignals::Hold() {}

TEndSignals::TEndSignals(TOnSignal) {}

TEndSignals::~TEndSignals() = default;

}  // namespace ortavo
