#pragma once
// "Configure COM-port": the setup dialog shown for a port.

#include "config/setup/SameDevice.h"
#include "registry/SystemRegistry.h"

namespace ortavo {

class TComPort;

// Shows a fresh "Setup" dialog modally, its fields taken from port and its port list from
// registry's serial ports (sorted), and returns when it has closed. sameDevice finds the
// entry of a port that the list spells otherwise (TComSetupFrm). OK applies the six fields
// to port in one batch (TPortSettings::ApplyTo); Cancel and the close box apply nothing. The
// caller cannot tell OK from Cancel. A failure while applying is raised after the batch has
// ended and the dialog is gone; the fields after the failing one are not applied. While the
// dialog is open, the open port's hand-overs run in its modal loop.
void ShowPortSetup(TComPort& port, const TRegistrySource& registry = OpenSystemRegistry,
                   const TSameDevice& sameDevice = SystemSameDevice());

}  // namespace ortavo
