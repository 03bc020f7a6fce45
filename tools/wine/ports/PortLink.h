#pragma once
// The symbolic link that the Wine prefix maps to a COM number, pointed at one connection's
// pseudo-terminal for as long as it lives. Without a link the COM port has no device.

#include <string>

namespace ortavo::wineports {

class TPortLink {
public:
    TPortLink(std::string linkPath, const std::string& target);  // replaces a stale link
    ~TPortLink();
    TPortLink(const TPortLink&) = delete;
    TPortLink& operator=(const TPortLink&) = delete;

private:
    std::string path_;
};

// The link's path for COM number n in folder: folder/comN.
std::string PortLinkPath(const std::string& folder, int number);

}  // namespace ortavo::wineports
