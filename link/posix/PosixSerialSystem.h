#pragma once
// Opens terminal devices by port name (see PortName.h), exclusively.

#include "SerialSystem.h"

namespace ortavo {

class TPosixSerialSystem final : public ISerialSystem {
public:
    std::unique_ptr<ISerialDevice> Open(const std::string& portName) override;
};

}  // namespace ortavo
