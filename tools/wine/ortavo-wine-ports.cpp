// ortavo-wine-ports: the Linux side of the Windows tests under Wine. The Wine prefix maps a
// fixed range of COM numbers to symbolic links in one folder; each TCP connection on
// 127.0.0.1 gets one of those numbers with a fresh pseudo-terminal behind it, played by the
// test or by the simulated device, until the connection ends. So tests in parallel processes
// never share a port, and the Wine server never needs a restart to see a new pty.
//
//   ortavo-wine-ports LINK_FOLDER FIRST COUNT PORT_FILE
//
// Writes the TCP port it listens on to PORT_FILE, then serves until SIGTERM or SIGINT.

#include "tools/wine/ports/PortSlots.h"
#include "tools/wine/ports/Session.h"
#include "base/StandardDescriptors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using ortavo::wineports::ServeSession;
using ortavo::wineports::TPortSlots;

int Listen(int& portNumber) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, 64) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("ortavo-wine-ports: listen");
        std::exit(1);
    }
    portNumber = ntohs(address.sin_port);
    return server;
}

// Signals are taken from a signalfd, so that nothing runs in a signal handler.
int TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a pty or the listening socket must not become 0, 1 or 2.
    ortavo::FillClosedStandardDescriptors("ortavo-wine-ports", 1);
    if (argc != 5) {
        std::fprintf(stderr, "usage: ortavo-wine-ports LINK_FOLDER FIRST COUNT PORT_FILE\n");
        return 2;
    }
    const std::string linkFolder = argv[1];
    TPortSlots slots(std::atoi(argv[2]), std::atoi(argv[3]));
    const int signals = TerminationSignals();
    int portNumber = 0;
    const int server = Listen(portNumber);
    {
        const std::string temporary = std::string(argv[4]) + ".new";
        std::ofstream(temporary) << portNumber << "\n";
        std::rename(temporary.c_str(), argv[4]);
    }
    pollfd fds[2] = {{server, POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("ortavo-wine-ports: poll");
            return 1;
        }
        // The sessions' threads still use what main holds, so the process ends without
        // unwinding; the kernel closes the ptys, and the links go with their folder.
        if (fds[1].revents)
            _exit(0);
        const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::thread([client, &slots, &linkFolder] {
            ServeSession(client, slots, linkFolder);
            close(client);
        }).detach();
    }
}
