#include "config/PortSettings.h"

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "inifile/EIniFile.h"
#include "tests/support/FileEvents.h"
#include "link/HandOver.h"
#include "inifile/IniEncoding.h"
#include "inifile/IniText.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace ortavo {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::string kDefaultFile =
    "[ComPort]\r\n"
    "Port=COM1\r\n"
    "BaudRate=115200\r\n"
    "StopBits=1\r\n"
    "DataBits=8\r\n"
    "Parity=None\r\n"
    "FlowControl=None\r\n";

class PortSettings : public ::testing::Test {
protected:
    THandOver handOver;
    TComPort port{handOver};
    TempFolder folder;
    const std::string path = folder.File("tester.INI");
};

TEST_F(PortSettings, DefaultSettingsStoreAsTheExampleFile) {
    StorePortSettings(port, path);
    EXPECT_EQ(ReadBytes(path), kDefaultFile);
    StorePortSettings(port, path);  // storing unchanged settings changes nothing
    EXPECT_EQ(ReadBytes(path), kDefaultFile);
}

TEST_F(PortSettings, LoadWithoutFileKeepsTheSettingsAndCreatesNoFile) {
    const TLineSettings before = port.LineSettings();
    LoadPortSettings(port, path);
    EXPECT_EQ(port.Port(), "COM1");
    EXPECT_EQ(port.LineSettings(), before);
    EXPECT_EQ(port.BatchDepth(), 0);
    EXPECT_TRUE(folder.Names().empty());
}

// Every value text of every setting, written and read back into a port with other values.
TEST_F(PortSettings, EveryValueRoundTrips) {
    const TFlowControl kinds[] = {TFlowControl::fcHardware, TFlowControl::fcSoftware,
                                  TFlowControl::fcNone};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        port.SetPort(i % 2 ? "/dev/ttyUSB" + std::to_string(i) : "");
        port.SetBaudRate(static_cast<TBaudRate>(i));
        port.SetCustomBaudRate(i % 2 ? -5 : 250000);
        port.SetStopBits(static_cast<TStopBits>(i % 3));
        port.SetDataBits(static_cast<TDataBits>(i % 4));
        port.SetParityBits(static_cast<TParityBits>(i % 5));
        port.SetFlowControlKind(kinds[i % 3]);
        StorePortSettings(port, path);

        TComPort loaded(handOver);
        loaded.SetPort("other");
        loaded.SetBaudRate(i == 0 ? TBaudRate::br110 : TBaudRate::brCustom);
        loaded.SetStopBits(static_cast<TStopBits>((i + 1) % 3));
        loaded.SetDataBits(static_cast<TDataBits>((i + 1) % 4));
        loaded.SetParityBits(static_cast<TParityBits>((i + 1) % 5));
        loaded.SetFlowControlKind(kinds[(i + 1) % 3]);
        LoadPortSettings(loaded, path);
        TLineSettings expected = port.LineSettings();
        if (expected.BaudRate != TBaudRate::brCustom)
            expected.CustomBaudRate = 9600;  // neither stored nor loaded: the port's own stays
        EXPECT_EQ(loaded.Port(), port.Port());
        EXPECT_EQ(loaded.LineSettings(), expected);
    }
}

// One hand-made ComPort section each, loaded into a port that starts from known values.
struct LoadCase {
    const char* name;
    std::string section;  // the lines after "[ComPort]"
    std::function<void(TComPort&)> expect;
};

TEST_F(PortSettings, LoadReadsHandEditedValues) {
    const auto start = [](TComPort& p) {
        p.SetBaudRate(TBaudRate::br57600);
        p.SetCustomBaudRate(1234);
        p.SetStopBits(TStopBits::sbTwoStopBits);
        p.SetDataBits(TDataBits::dbSeven);
        p.SetParityBits(TParityBits::prMark);
        p.SetControlRTS(TRTSFlowControl::rtsToggle);
        p.SetXonXoffIn(true);
    };
    TComPort reference(handOver);
    start(reference);
    const TComFlowControl startFlow = reference.FlowControl();

    const LoadCase cases[] = {
        {"Custom without CustomBaudRate", "BaudRate=Custom\r\n",
         [](TComPort& p) {
             EXPECT_EQ(p.BaudRate(), TBaudRate::brCustom);
             EXPECT_EQ(p.CustomBaudRate(), 9600);  // not the rate the port had
         }},
        {"hexadecimal custom rate", "BaudRate=Custom\r\nCustomBaudRate=0x2580\r\n",
         [](TComPort& p) { EXPECT_EQ(p.CustomBaudRate(), 9600); }},
        {"custom rate of letters", "BaudRate=Custom\r\nCustomBaudRate=fast\r\n",
         [](TComPort& p) { EXPECT_EQ(p.CustomBaudRate(), 9600); }},
        {"custom rate with $", "BaudRate=custom\r\nCustomBaudRate=$3E8\r\n",
         [](TComPort& p) { EXPECT_EQ(p.CustomBaudRate(), 1000); }},
        {"negative custom rate", "BaudRate=Custom\r\nCustomBaudRate=-5\r\n",
         [](TComPort& p) { EXPECT_EQ(p.CustomBaudRate(), -5); }},
        {"CustomBaudRate beside a table rate", "BaudRate=19200\r\nCustomBaudRate=300\r\n",
         [](TComPort& p) {
             EXPECT_EQ(p.BaudRate(), TBaudRate::br19200);
             EXPECT_EQ(p.CustomBaudRate(), 1234);  // not read at all
         }},
        {"rate outside the table", "BaudRate=12345\r\n",
         [](TComPort& p) {
             EXPECT_EQ(p.BaudRate(), TBaudRate::br9600);
             EXPECT_EQ(p.CustomBaudRate(), 1234);
         }},
        {"parity in small letters", "Parity=even\r\n",
         [](TComPort& p) { EXPECT_EQ(p.Parity().Bits, TParityBits::prEven); }},
        {"parity abbreviated", "Parity=E\r\n",
         [](TComPort& p) { EXPECT_EQ(p.Parity().Bits, TParityBits::prNone); }},
        {"stop bits with a comma", "StopBits=1,5\r\n",
         [](TComPort& p) { EXPECT_EQ(p.StopBits(), TStopBits::sbOneStopBit); }},
        {"unknown data bits", "DataBits=9\r\n",
         [](TComPort& p) { EXPECT_EQ(p.DataBits(), TDataBits::dbEight); }},
        {"flow control Custom", "FlowControl=Custom\r\n",
         [&](TComPort& p) { EXPECT_EQ(p.FlowControl(), startFlow); }},
        {"flow control misspelt", "FlowControl=Hardwear\r\n",
         [&](TComPort& p) { EXPECT_EQ(p.FlowControl(), startFlow); }},
        {"flow control in capitals", "FlowControl=HARDWARE\r\n",
         [](TComPort& p) { EXPECT_EQ(p.FlowControlKind(), TFlowControl::fcHardware); }},
        {"^Z after the last value", "Parity=Odd\r\nFlowControl=None\x1A",
         [](TComPort& p) { EXPECT_EQ(p.FlowControlKind(), TFlowControl::fcNone); }},
        {"empty port", "Port=\r\n", [](TComPort& p) { EXPECT_EQ(p.Port(), ""); }},
        {"blanks around the value", "  baudrate = 300 \r\nPORT= /dev/ttyS1\r\n",
         [](TComPort& p) {
             EXPECT_EQ(p.BaudRate(), TBaudRate::br300);
             EXPECT_EQ(p.Port(), "/dev/ttyS1");
         }},
        {"missing keys keep the port's values", "Parity=Odd\r\n",
         [&](TComPort& p) {
             EXPECT_EQ(p.Port(), "COM1");
             EXPECT_EQ(p.BaudRate(), TBaudRate::br57600);
             EXPECT_EQ(p.StopBits(), TStopBits::sbTwoStopBits);
             EXPECT_EQ(p.DataBits(), TDataBits::dbSeven);
             EXPECT_EQ(p.Parity().Bits, TParityBits::prOdd);
             EXPECT_EQ(p.FlowControl(), startFlow);
         }},
        {"other sections are not read", "[Other]\r\nBaudRate=300\r\nPort=COM9\r\n",
         [](TComPort& p) {
             EXPECT_EQ(p.BaudRate(), TBaudRate::br57600);
             EXPECT_EQ(p.Port(), "COM1");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, "[ComPort]\r\n" + c.section);
        TComPort loaded(handOver);
        start(loaded);
        LoadPortSettings(loaded, path);
        c.expect(loaded);
        EXPECT_EQ(loaded.BatchDepth(), 0);
    }
}

TEST_F(PortSettings, RtsToggleStoresAsCustomAndLoadsBackUnchanged) {
    port.SetControlRTS(TRTSFlowControl::rtsToggle);
    port.SetOutCTSFlow(true);
    StorePortSettings(port, path);
    EXPECT_NE(ReadBytes(path).find("\r\nFlowControl=Custom\r\n"), std::string::npos);

    port.SetFlowControlKind(TFlowControl::fcSoftware);
    const TComFlowControl before = port.FlowControl();
    LoadPortSettings(port, path);
    EXPECT_EQ(port.FlowControl(), before);
}

TEST_F(PortSettings, CustomBaudRateIsWrittenOnlyWhileCustomAndThenStays) {
    port.SetBaudRate(TBaudRate::brCustom);
    port.SetCustomBaudRate(250000);
    StorePortSettings(port, path);
    EXPECT_EQ(ReadBytes(path),
              "[ComPort]\r\nPort=COM1\r\nBaudRate=Custom\r\nCustomBaudRate=250000\r\nStopBits=1\r\n"
              "DataBits=8\r\nParity=None\r\nFlowControl=None\r\n");

    port.SetBaudRate(TBaudRate::br9600);
    port.SetCustomBaudRate(777);
    StorePortSettings(port, path);
    EXPECT_EQ(ReadBytes(path),
              "[ComPort]\r\nPort=COM1\r\nBaudRate=9600\r\nCustomBaudRate=250000\r\nStopBits=1\r\n"
              "DataBits=8\r\nParity=None\r\nFlowControl=None\r\n");
    LoadPortSettings(port, path);
    EXPECT_EQ(port.BaudRate(), TBaudRate::br9600);
    EXPECT_EQ(port.CustomBaudRate(), 777);
}

TEST_F(PortSettings, StoreKeepsEverythingElseByteForByte) {
    const std::string before =
        "; ortavo-check settings\n"
        "[Tools]\r\n"
        "Port=not ours\r\n"
        "\r\n"
        "[comport]\n"
        "EventChar=0\n"
        "parity = Odd\n"
        "Buffer.InputSize=2048\n"
        "\n"
        "[Zeta]\r\n"
        "last=line";
    WriteBytes(path, before);
    StorePortSettings(port, path);
    EXPECT_EQ(ReadBytes(path),
              "; ortavo-check settings\n"
              "[Tools]\r\n"
              "Port=not ours\r\n"
              "\r\n"
              "[comport]\n"
              "EventChar=0\n"
              "parity=None\n"
              "Buffer.InputSize=2048\n"
              "Port=COM1\r\n"
              "BaudRate=115200\r\n"
              "StopBits=1\r\n"
              "DataBits=8\r\n"
              "FlowControl=None\r\n"
              "\n"
              "[Zeta]\r\n"
              "last=line");
}

// The operator sees the fixed text alone; what failed underneath is kept inside it, for a
// log or a debugger. Returns that cause.
std::exception_ptr ExpectFixedFailure(const std::function<void()>& call, int code,
                                      const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(e.Message(), text);
        EXPECT_EQ(e.WinCode(), -1);
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
            return nested->nested_ptr();
        ADD_FAILURE() << "no cause kept";
    }
    return nullptr;
}

// The cause is the file's own failure, naming the file.
void ExpectStoreFailure(const std::function<void()>& store, const std::string& file) {
    const std::exception_ptr cause =
        ExpectFixedFailure(store, CE_StoreFailed, "Failed to store settings");
    if (!cause)
        return;
    try {
        std::rethrow_exception(cause);
    } catch (const EIniFile& e) {
        EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
    }
}

TEST_F(PortSettings, ReadOnlyFileOrFolderFailsTheStore) {
    WriteBytes(path, kDefaultFile);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    port.SetBaudRate(TBaudRate::br300);
    ExpectStoreFailure([&] { StorePortSettings(port, path); }, path);
    EXPECT_EQ(ReadBytes(path), kDefaultFile);
    EXPECT_EQ(port.BaudRate(), TBaudRate::br300);  // the port keeps what it was given

    const std::string inReadOnly = folder.File("sub/tester.INI");
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0555), 0);
    ExpectStoreFailure([&] { StorePortSettings(port, inReadOnly); }, folder.File("sub"));
    ASSERT_EQ(::chmod(folder.File("sub").c_str(), 0755), 0);
}

// A store that fails (here the file size limit, which fails the write as a full disk would)
// leaves the whole old file: no key of it is written.
TEST_F(PortSettings, FailedStoreWritesNothing) {
    WriteBytes(path, kDefaultFile);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // Room for the longer port name alone, not for the custom rate's line.
        const rlimit limit{kDefaultFile.size() + 10, kDefaultFile.size() + 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        port.SetPort("/dev/ttyUSB0");
        port.SetBaudRate(TBaudRate::brCustom);
        try {
            StorePortSettings(port, path);
        } catch (const EComPort& e) {
            ::_exit(e.Code() == CE_StoreFailed && e.Message() == "Failed to store settings" ? 0
                                                                                            : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), kDefaultFile);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"tester.INI"});
}

// Every key differs from the defaults, the custom rate included.
void SetOtherSettings(TComPort& port) {
    port.SetPort("/dev/ttyUSB1");
    port.SetBaudRate(TBaudRate::brCustom);
    port.SetCustomBaudRate(250000);
    port.SetStopBits(TStopBits::sbTwoStopBits);
    port.SetDataBits(TDataBits::dbSeven);
    port.SetParityBits(TParityBits::prEven);
    port.SetFlowControlKind(TFlowControl::fcHardware);
}

// The settings file on disk is always one complete store's result, whenever the storing
// process dies. A large foreign section makes each write long enough to be hit.
TEST_F(PortSettings, KilledStoreLeavesOldOrNewFile) {
    WriteBytes(path, "[Padding]\r\n" + std::string(256 * 1024, 'p') + "\r\n");
    TComPort other(handOver);
    SetOtherSettings(other);
    StorePortSettings(other, path);
    const std::string withOther = ReadBytes(path);
    StorePortSettings(port, path);
    const std::string withDefaults = ReadBytes(path);

    int leftovers = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            THandOver childHandOver;
            TComPort defaults(childHandOver), changed(childHandOver);
            SetOtherSettings(changed);
            try {
                StorePortSettings(changed, path);
                (void)!::write(ready[1], "r", 1);
                for (;;) {
                    StorePortSettings(defaults, path);
                    StorePortSettings(changed, path);
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 30000), 1) << "the storing process never got going";
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // Kill at a different moment each round; this pause is what is being varied.
        ::usleep(static_cast<useconds_t>(round * 397 % 5000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the storing process failed on its own";

        const std::string now = ReadBytes(path);
        EXPECT_TRUE(now == withDefaults || now == withOther) << "size " << now.size();
        for (const auto& name : folder.Names())
            leftovers += name != "tester.INI";
    }
    RecordProperty("temp_files_left_by_kills", leftovers);

    // Once abandoned long enough, a later store removes what the killed ones left. It must
    // change the file: a store that changes nothing leaves the folder alone.
    for (const auto& name : folder.Names()) {
        const timespec old[2] = {{1, 0}, {1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.File(name).c_str(), old, 0), 0);
    }
    StorePortSettings(ReadBytes(path) == withOther ? port : other, path);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"tester.INI"});
}

// One load opens the file once; one store replaces it once, whatever it changes.
TEST_F(PortSettings, LoadReadsOnceAndStoreReplacesOnce) {
    StorePortSettings(port, path);
    test::FileEvents events(folder.Path().string(), "tester.INI");
    TComPort other(handOver);
    SetOtherSettings(other);
    StorePortSettings(other, path);
    const test::FileEvents::Counts stored = events.Take();
    EXPECT_EQ(stored.renames, 1);
    EXPECT_EQ(stored.writes, 0);

    LoadPortSettings(port, path);
    EXPECT_EQ(events.Take().opens, 1);
    EXPECT_EQ(TPortSettings::Of(port), TPortSettings::Of(other));
}

// A store of what the file says already writes nothing, and a hand-edited line that reads as
// the value keeps its blanks.
TEST_F(PortSettings, UnchangedStoreLeavesTheFileAlone) {
    std::string edited = kDefaultFile;
    edited.replace(edited.find("Port=COM1"), 9, "Port = COM1 ");
    edited.replace(edited.find("Parity=None"), 11, "parity=none");  // another spelling: rewritten
    WriteBytes(path, edited);
    StorePortSettings(port, path);
    std::string expected = edited;
    expected.replace(expected.find("parity=none"), 11, "parity=None");
    EXPECT_EQ(ReadBytes(path), expected);

    test::FileEvents events(folder.Path().string(), "tester.INI");
    StorePortSettings(port, path);
    const test::FileEvents::Counts counts = events.Take();
    EXPECT_EQ(counts.renames, 0);
    EXPECT_EQ(counts.writes, 0);
    EXPECT_EQ(ReadBytes(path), expected);
}

// The encoding itself is checked byte by byte in the INI editor's tests.
std::string Utf16LE(std::string_view text) {
    return *EncodeIniText(text, TIniEncoding::Utf16LE);
}

// A settings file saved as UTF-16 loads as text and stores back as UTF-16; one that could
// not be written back in it fails the store and stays untouched.
TEST_F(PortSettings, Utf16FileLoadsAndStoresInItsEncoding) {
    WriteBytes(path, Utf16LE("[ComPort]\r\nPort=COM4\r\nBaudRate=9600\r\nParity=Odd\r\n"));
    LoadPortSettings(port, path);
    EXPECT_EQ(port.Port(), "COM4");
    EXPECT_EQ(port.BaudRate(), TBaudRate::br9600);
    EXPECT_EQ(port.Parity().Bits, TParityBits::prOdd);
    port.SetParityBits(TParityBits::prNone);
    StorePortSettings(port, path);
    EXPECT_EQ(ReadBytes(path), Utf16LE("[ComPort]\r\nPort=COM4\r\nBaudRate=9600\r\nParity=None\r\n"
                                       "StopBits=1\r\nDataBits=8\r\nFlowControl=None\r\n"));

    const std::string broken = Utf16LE("[ComPort]\r\nPort=COM4\r\n") + std::string("\x00\xDC", 2);
    WriteBytes(path, broken);
    ExpectStoreFailure([&] { StorePortSettings(port, path); }, path);
    EXPECT_EQ(ReadBytes(path), broken);
}

// Written by a script as UTF-16 without a byte-order mark, the file loads in its byte order
// and stores back so, not as the window's defaults with an 8-bit section added.
TEST_F(PortSettings, Utf16WithoutByteOrderMarkLoadsAndStoresInItsByteOrder) {
    for (const TIniEncoding order : {TIniEncoding::Utf16LE, TIniEncoding::Utf16BE}) {
        SCOPED_TRACE(order == TIniEncoding::Utf16BE);
        const auto unmarked = [&](std::string_view text) {
            return *EncodeIniText(text, order, false);
        };
        WriteBytes(path, unmarked("[ComPort]\r\nPort=/dev/ttyUSB2\r\nBaudRate=9600\r\n"));
        TComPort loaded(handOver);
        LoadPortSettings(loaded, path);
        EXPECT_EQ(loaded.Port(), "/dev/ttyUSB2");
        EXPECT_EQ(loaded.BaudRate(), TBaudRate::br9600);
        loaded.SetParityBits(TParityBits::prEven);
        StorePortSettings(loaded, path);
        EXPECT_EQ(ReadBytes(path),
                  unmarked("[ComPort]\r\nPort=/dev/ttyUSB2\r\nBaudRate=9600\r\nStopBits=1\r\n"
                           "DataBits=8\r\nParity=Even\r\nFlowControl=None\r\n"));
    }
}

// The reader takes a value up to kMaxIniValueLength characters. A port name cut there could
// name another device (here /dev/pts/13 instead of /dev/pts/139, the slashes making up the
// length), so such a store fails and writes nothing, into a file or where there is none.
TEST_F(PortSettings, PortNameThatWouldReadBackCutFailsTheStore) {
    const std::string tooLong = std::string(kMaxIniValueLength - 11, '/') + "/dev/pts/139";
    ASSERT_EQ(tooLong.size(), kMaxIniValueLength + 1);
    port.SetPort(tooLong);
    ExpectStoreFailure([&] { StorePortSettings(port, path); }, path);
    EXPECT_TRUE(folder.Names().empty());
    WriteBytes(path, kDefaultFile);
    ExpectStoreFailure([&] { StorePortSettings(port, path); }, path);
    EXPECT_EQ(ReadBytes(path), kDefaultFile);

    port.SetPort(tooLong.substr(1));
    StorePortSettings(port, path);
    TComPort loaded(handOver);
    LoadPortSettings(loaded, path);
    EXPECT_EQ(loaded.Port(), tooLong.substr(1));
}

// A settings file that is a link to a device is not opened, neither to load nor to store:
// opening a serial device raises its modem lines. It loads as no file and fails the store.
// A pseudo-terminal plays the device; its openings are watched on its node.
TEST_F(PortSettings, SettingsFileThatIsADeviceIsNeverOpened) {
    test::PtyPair device;
    ASSERT_EQ(::symlink(device.Path().c_str(), path.c_str()), 0);
    const std::size_t slash = device.Path().rfind('/');
    test::FileEvents events(device.Path().substr(0, slash), device.Path().substr(slash + 1));
    port.SetPort("/dev/ttyUSB3");
    LoadPortSettings(port, path);
    EXPECT_EQ(port.Port(), "/dev/ttyUSB3");
    ExpectStoreFailure([&] { StorePortSettings(port, path); }, device.Path());
    EXPECT_EQ(events.Take().opens, 0);
}

// The folder takes no new file, but the file itself may be written: it is, in place. Run as
// root as well (as CI does), a read-only file still fails the store.
TEST_F(PortSettings, WritableFileInReadOnlyFolderIsStored) {
    WriteBytes(path, kDefaultFile);
    const std::string readOnly = folder.File("read-only.INI");
    WriteBytes(readOnly, kDefaultFile);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    SetOtherSettings(port);
    StorePortSettings(port, path);
    ExpectStoreFailure([&] { StorePortSettings(port, readOnly); }, readOnly);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);

    TComPort loaded(handOver);
    LoadPortSettings(loaded, path);
    EXPECT_EQ(TPortSettings::Of(loaded), TPortSettings::Of(port));
    EXPECT_EQ(ReadBytes(readOnly), kDefaultFile);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"read-only.INI", "tester.INI"}));
}

// A pseudo-terminal stands in for the device, so that the port can really be open. (Some
// kernels refuse parity and fewer than 8 data bits on pseudo-terminals, so the settings
// loaded here avoid them.)
// Anyone who may read the file may hold its lock, and the load then reads nothing: the
// window goes on with its defaults and has never seen what the file says. A store after it
// must not write those defaults over the file: it writes what the operator changed since,
// over what the file says by then, and a Cancel writes nothing.
TEST_F(PortSettings, StoreAfterALoadThatMetALockWritesOnlyWhatChanged) {
    using namespace std::chrono_literals;
    const std::string file =
        "[ComPort]\r\nPort=/dev/ttyUSB3\r\nBaudRate=9600\r\nStopBits=2\r\nDataBits=7\r\n"
        "Parity=Even\r\nFlowControl=None\r\nOther=kept\r\n";
    const struct {
        const char* what;
        bool releasedBeforeStore;
        std::function<void(TComPort&)> change;
        std::string expected;
    } cases[] = {
        {"Cancel", true, [](TComPort&) {}, file},
        {"Cancel, the lock still held", false, [](TComPort&) {}, file},
        {"a new port", true, [](TComPort& p) { p.SetPort("COM3"); },
         "[ComPort]\r\nPort=COM3\r\nBaudRate=9600\r\nStopBits=2\r\nDataBits=7\r\n"
         "Parity=Even\r\nFlowControl=None\r\nOther=kept\r\n"},
        {"a custom rate", true,
         [](TComPort& p) {
             p.SetBaudRate(TBaudRate::brCustom);
             p.SetCustomBaudRate(31250);
         },
         // A key the file lacks goes to the end of its section, as every store puts it.
         "[ComPort]\r\nPort=/dev/ttyUSB3\r\nBaudRate=Custom\r\nStopBits=2\r\nDataBits=7\r\n"
         "Parity=Even\r\nFlowControl=None\r\nOther=kept\r\nCustomBaudRate=31250\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, file);
        TComPort window(handOver);
        int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        TSettingsLoad load = LoadPortSettings(window, path, {30ms, nullptr});
        EXPECT_EQ(load.File.Outcome, TFileReadOutcome::Locked);
        EXPECT_EQ(window.Port(), "COM1");  // the defaults stand
        EXPECT_EQ(window.BaudRate(), TBaudRate::br115200);
        if (c.releasedBeforeStore)
            ::close(holder);
        c.change(window);
        EXPECT_TRUE(StorePortSettings(window, path, load, {30ms, nullptr}));
        EXPECT_EQ(ReadBytes(path), c.expected);
        // The next store still knows only what it changed itself: a Cancel writes nothing.
        EXPECT_TRUE(StorePortSettings(window, path, load, {30ms, nullptr}));
        EXPECT_EQ(ReadBytes(path), c.expected);
        if (!c.releasedBeforeStore)
            ::close(holder);
    }

    // After a load that read the file the store writes every key, as it always has.
    WriteBytes(path, "[ComPort]\r\nPort=COM3\r\n");
    TComPort window(handOver);
    TSettingsLoad load = LoadPortSettings(window, path, {30ms, nullptr});
    EXPECT_EQ(load.File.Outcome, TFileReadOutcome::Read);
    EXPECT_TRUE(StorePortSettings(window, path, load, {30ms, nullptr}));
    EXPECT_EQ(ReadBytes(path),
              "[ComPort]\r\nPort=COM3\r\nBaudRate=115200\r\nStopBits=1\r\nDataBits=8\r\n"
              "Parity=None\r\nFlowControl=None\r\n");
}

// A store whose wait for the lock is given up (the window is being closed) writes nothing and
// is no failure; one whose wait runs out fails as before.
TEST_F(PortSettings, StoreWhoseWaitIsGivenUpWritesNothing) {
    using namespace std::chrono_literals;
    WriteBytes(path, "[ComPort]\r\nPort=COM3\r\n");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    struct GivesUp final : ILockWaitHook {
        bool Pass(std::chrono::milliseconds) override { return false; }
    } givesUp;
    TSettingsLoad found;
    port.SetPort("COM4");
    EXPECT_FALSE(StorePortSettings(port, path, found, {60s, &givesUp}));
    try {
        StorePortSettings(port, path, found, {30ms, nullptr});
        ADD_FAILURE() << "no failure";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_StoreFailed);
    }
    ::close(holder);
    EXPECT_EQ(ReadBytes(path), "[ComPort]\r\nPort=COM3\r\n");
}

class OpenPortSettings : public PortSettings {
protected:
    void SetUp() override {
        port.SetPort(pty.Path());
        port.Open();
    }
    void TearDown() override { port.Close(); }

    test::PtyPair pty;
};

TEST_F(OpenPortSettings, LoadSendsTheSettingsToTheOpenPort) {
    WriteBytes(path, "[ComPort]\r\nPort=" + pty.Path() + "\r\nBaudRate=19200\r\nStopBits=2\r\n");
    LoadPortSettings(port, path);
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.BatchDepth(), 0);
    const termios line = pty.SlaveTermios();
    EXPECT_EQ(::cfgetospeed(&line), B19200);
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
}

// The cause kept in the load's failure is the open failure.
TEST_F(OpenPortSettings, FailedReopenFailsTheLoadAndClosesTheBatch) {
    WriteBytes(path, "[ComPort]\r\nPort=/dev/pts/no-such-port\r\nBaudRate=300\r\n");
    const std::exception_ptr cause = ExpectFixedFailure([&] { LoadPortSettings(port, path); },
                                                        CE_LoadFailed, "Failed to load settings");
    ASSERT_TRUE(cause);
    try {
        std::rethrow_exception(cause);
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_OpenFailed);
        EXPECT_EQ(e.Message(), "Unable to open com port (Error: 2)");
    }
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.BatchDepth(), 0);
    EXPECT_EQ(port.BaudRate(), TBaudRate::br115200);  // reading stopped at the failing key
}

}  // namespace
}  // namespace ortavo
