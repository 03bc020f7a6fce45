#pragma once
// Opens terminal devices by port name (see PortName.h), exclusively, and only those that are
// serial lines or pseudo-terminals (TerminalKind.h); a link in a virtual ports folder only
// when HoldPortPath's rule lets it pass. What is opened is the object that was checked, not
// whatever the name leads to by the time of the opening.

#include "link/SerialSystem.h"
#include "base/posix/SystemRoots.h"
#include "base/posix/openrules/VirtualPortsFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ortavo {

class TPosixSerialSystem final : public ISerialSystem {
public:
    // A real host's roots and this user's folders; tests hand in trees of their own.
    explicit TPosixSerialSystem(
        TSystemRoots roots = {},
        std::vector<std::filesystem::path> virtualPortsFolders = VirtualPortsFolders());

    std::unique_ptr<ISerialDevice> Open(const std::string& portName) override;

    // Runs in every opening after what the name leads to was checked and before it is opened:
    // tests change what the name leads to there, as another process may at any time.
    void SetBetweenCheckAndOpen(std::function<void()> step) { betweenCheckAndOpen_ = std::move(step); }

private:
    THeldPath Hold(const std::string& portName, const std::string& path) const;
    struct stat RequireSerialLine(const std::string& portName, const std::string& path,
                                  int held) const;
    TFileDescriptor OpenChecked(const std::string& portName, const std::string& path, int held,
                                const struct stat& checked) const;

    TSystemRoots roots_;
    std::vector<std::filesystem::path> virtualPortsFolders_;
    std::function<void()> betweenCheckAndOpen_;
};

}  // namespace ortavo
