// The settings load on any file: it never fails while the port is closed, and what it set
// survives a store. The store goes both into a fresh file and into the fuzzed file itself
// (whose other lines it must leave alone); loading either into a port with the window's
// defaults gives the same settings again. Only the store into the fuzzed file may fail, when
// the file cannot be written back as it came (broken UTF-16), and then it stays as it was.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "fuzz/FuzzCheck.h"
#include "link/HandOver.h"
#include "config/PortSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace ortavo;

// One folder per fuzzing process, removed when it ends. In memory where there is a tmpfs:
// every store flushes the file to disk, which on a disk would cost more than the rest.
class Scratch {
public:
    Scratch() {
        std::error_code ignored;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "ortavo-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string File(const char* name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

const Scratch& TheScratch() {
    static const Scratch scratch;
    return scratch;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::abort();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reader drops one pair of quotes around a value and the writer adds none, so a name
// read as 'x' (from "'x'") comes back as x: known, and left to the settings file's owner.
std::string PortAsReadBack(const std::string& name) {
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front())
        return name.substr(1, name.size() - 2);
    return name;
}

// What loading the stored settings of port gives back. A store into a file keeps a line whose
// value already reads as the one to be written, so there the name comes back as it was.
bool LoadsBackAs(const TComPort& port, const TComPort& back, bool lineMayStay = false) {
    const bool portBack = PortAsReadBack(port.Port()) == back.Port() ||
                          (lineMayStay && port.Port() == back.Port());
    return portBack && port.BaudRate() == back.BaudRate() &&
           port.CustomBaudRate() == back.CustomBaudRate() && port.StopBits() == back.StopBits() &&
           port.DataBits() == back.DataBits() && port.Parity() == back.Parity() &&
           port.FlowControl() == back.FlowControl();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fuzzed = TheScratch().File("fuzzed.INI");
    const std::string fresh = TheScratch().File("fresh.INI");
    WriteFile(fuzzed, data, size);
    std::filesystem::remove(fresh);

    THandOver handOver;
    TComPort loaded(handOver);
    LoadPortSettings(loaded, fuzzed);  // an exception escaping here is a finding
    FUZZ_CHECK(loaded.BatchDepth() == 0 && !loaded.Connected());

    StorePortSettings(loaded, fresh);
    TComPort fromFresh(handOver);
    LoadPortSettings(fromFresh, fresh);
    FUZZ_CHECK(LoadsBackAs(loaded, fromFresh));

    // A file the editor cannot write back as it found it (broken UTF-16) is refused whole.
    try {
        StorePortSettings(loaded, fuzzed);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.Code() == CE_StoreFailed);
        FUZZ_CHECK(ReadFile(fuzzed) == std::string(reinterpret_cast<const char*>(data), size));
        return 0;
    }
    TComPort fromFuzzed(handOver);
    LoadPortSettings(fromFuzzed, fuzzed);
    FUZZ_CHECK(LoadsBackAs(loaded, fromFuzzed, true));
    return 0;
}
