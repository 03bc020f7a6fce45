#pragma once
// A settings file that cannot be written. The message names the file and the system's
// reason; the port settings turn it into the serial layer's store failure.

#include "Exception.h"

namespace ortavo {

class EIniFile : public Exception {
public:
    using Exception::Exception;
};

}  // namespace ortavo
