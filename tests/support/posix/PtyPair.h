#pragma once
// A pseudo-terminal for the port to open: the test plays the device on the master side.
// The pair also keeps a slave descriptor of its own, so that the terminal's settings and
// input queue outlive the port's closing and can be read back.

#include "tests/support/port/Timing.h"  // ProcessCpuMs, defined here for Linux

#include <string>
#include <termios.h>

namespace ortavo::test {

class PtyPair {
public:
    PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair();

    const std::string& Path() const { return path_; }

    void Write(const std::string& bytes);
    // Whatever arrives at the master within timeoutMs, up to size bytes; returns early once
    // size bytes are there.
    std::string Read(std::size_t size, int timeoutMs = 2000);

    // Hangs the slave side up, as an unplugged device would.
    void CloseMaster();

    termios SlaveTermios() const;
    void SetSlaveTermios(const termios& line);
    int SlaveWaiting() const;       // bytes in the terminal's input queue
    // Whether bytes wait in the terminal's input queue within timeoutMs. What the master
    // wrote reaches that queue a little later, through the kernel's own worker.
    bool SlaveReadable(int timeoutMs = 2000) const;
    int SlaveSpeed() const;         // through termios2, so custom rates show
    void SetSlaveSpeed(int speed);  // through termios2: any rate, both directions

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace ortavo::test
