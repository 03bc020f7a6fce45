#pragma once
// A pseudo-terminal that exists while the object lives, for links in the virtual ports
// folder. Nothing is sent over it.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace ortavo::test {

class TestPty {
public:
    TestPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("posix_openpt");
        slave_ = ptsname(master_);
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;
    ~TestPty() { close(master_); }

    const std::string& SlavePath() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace ortavo::test
