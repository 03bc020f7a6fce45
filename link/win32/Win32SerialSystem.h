#pragma once
// Opens serial devices by their Windows names, exclusively.

#include "link/SerialSystem.h"

namespace ortavo {

class TWin32SerialSystem final : public ISerialSystem {
public:
    std::unique_ptr<ISerialDevice> Open(const std::string& portName) override;
};

}  // namespace ortavo
