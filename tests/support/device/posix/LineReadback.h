#pragma once
// What a terminal's line runs at, read through a descriptor of the same pseudo-terminal that
// the test opened before the port did (the port's exclusive open keeps later ones out).
// A pty keeps CS8 without parity whatever is asked; its rate and stop bits are what can be
// read back.

#include <string>

namespace ortavo::test {

struct TLineReadback {
    int speed = -1;  // bits per second, -1 when the line cannot be read
    bool twoStopBits = false;
};

class TLineWatch {
public:
    explicit TLineWatch(const std::string& path);  // raises std::runtime_error
    TLineWatch(const TLineWatch&) = delete;
    TLineWatch& operator=(const TLineWatch&) = delete;
    ~TLineWatch();

    TLineReadback Read() const;
    // Sets the line's rate behind the port's back, to see whether the port sends its own again.
    void SetSpeed(int speed) const;

private:
    int fd_;
};

}  // namespace ortavo::test
