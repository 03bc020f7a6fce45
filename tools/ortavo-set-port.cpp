// ortavo-set-port FILE PORT: names PORT in the [ComPort] section of the settings file FILE,
// through the program's own INI code, so that every other key and line stays as it was.
// ./run uses it to point the program at the simulated device.

#include <cstdio>
#include <exception>

#include "inifile/IniFile.h"
#include "config/PortSettings.h"
#include "base/StandardDescriptors.h"

int main(int argc, char** argv) {
    // Before the settings file is opened, which must not become the error output.
    ortavo::FillClosedStandardDescriptors("ortavo-set-port", 1);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ortavo-set-port SETTINGS-FILE PORT\n");
        return 2;
    }
    try {
        ortavo::TIniFile(argv[1]).WriteString(ortavo::kPortSettingsSection, "Port", argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ortavo-set-port: %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
