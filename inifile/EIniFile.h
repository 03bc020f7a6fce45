#pragma once
// A settings file that cannot be written. The message names the file and the system's
// reason; the port settings turn it into the serial layer's store failure.

#include "base/Exception.h"

namespace ortavo {

class EIniFile : public Exception {
public:
    using Exception::Exception;
};

// An update whose caller gave the wait for the file's lock up (ILockWaitHook::Pass): nothing
// was written, as the caller asked.
class EIniWaitGivenUp : public EIniFile {
public:
    using EIniFile::EIniFile;
};

}  // namespace ortavo
