#pragma once
// A registry value that the port listing cannot use: it could not be fetched, or its data is
// not text. The message names the value.

#include "base/Exception.h"

#include <string>

namespace ortavo {

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace ortavo
