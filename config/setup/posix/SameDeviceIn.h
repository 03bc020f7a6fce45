#pragma once
// The Linux rule of SameDevice.h with /dev and the virtual ports folders as parameters, for
// trees other than the host's own.

#include <filesystem>
#include <vector>

#include "config/setup/SameDevice.h"

namespace ortavo {

// devRoot stands for /dev, virtualPortsFolders are looked up as the opening looks them up.
TSameDevice SameDeviceIn(std::filesystem::path devRoot,
                         std::vector<std::filesystem::path> virtualPortsFolders);

}  // namespace ortavo
