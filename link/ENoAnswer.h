#pragma once
// The device did not answer a query within its bound, or not wholly: the read error (code 3)
// with the query's own message and no system error number. A type of its own, so that a
// caller who treats silence apart from a failing port (the query tool's exit code) catches
// it by type instead of reading it back from the code and the number.

#include "link/EComPort.h"

#include <string>
#include <utility>

namespace ortavo {

class ENoAnswer : public EComPort {
public:
    explicit ENoAnswer(std::string message) : EComPort(CE_ReadFailed, std::move(message)) {}
};

}  // namespace ortavo
