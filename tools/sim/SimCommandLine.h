#pragma once
// The command line of the ortavo-sim program.

#include "tools/sim/SimOptions.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo::sim {

// A command line that cannot be used; what() says why, for stderr.
class SimUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SimCommandLine {
    SimOptions options;
    bool help = false;
    bool version = false;
    // Register the terminal as a virtual port (a link in the virtual ports folder), so that
    // the program lists it and offers it in its setup dialog.
    bool registerPort = false;
};

// args are the arguments after the program name. Options take their value as the next
// argument or after "=" (--raw=512). Raises SimUsageError.
SimCommandLine ParseSimCommandLine(const std::vector<std::string>& args);

// Bytes written as hexadecimal pairs, optionally separated by blanks, commas or colons:
// "AA 55", "aa55", "0d,0a". Raises SimUsageError.
std::string ParseHexBytes(std::string_view text);

// The text that --help prints.
std::string SimUsage();

}  // namespace ortavo::sim
