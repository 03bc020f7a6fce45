#pragma once
// Base of every exception the program shows to the operator: it carries the message text.

#include <exception>
#include <string>

namespace ortavo {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace ortavo
