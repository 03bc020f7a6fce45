// ortavo-query's error lines on Windows: the port, the device path the port component opens,
// the system's own words and what to do.

#include "link/EComPort.h"
#include "link/EPortRefused.h"
#include "tools/query/PortErrorText.h"
#include "link/SerialSystem.h"
#include "base/win32/SystemText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace ortavo::query {
namespace {

TEST(Win32PortErrorText, NamesThePortItsDeviceTheSystemsWordsAndWhatToDo) {
    const std::string denied = SystemErrorWords(ERROR_ACCESS_DENIED);
    const std::string notFound = SystemErrorWords(ERROR_FILE_NOT_FOUND);
    const std::string badCommand = SystemErrorWords(ERROR_BAD_COMMAND);
    struct Case {
        int code;
        int winCode;
        std::string port;
        std::string text;
    };
    const Case cases[] = {
        {CE_OpenFailed, ERROR_ACCESS_DENIED, "COM7",
         "Unable to open com port (Error: 5): port COM7 (\\\\.\\COM7): " + denied +
             "; the port is in use by another program."},
        {CE_OpenFailed, ERROR_SHARING_VIOLATION, "COM12",
         "Unable to open com port (Error: 32): port COM12 (\\\\.\\COM12): " +
             SystemErrorWords(ERROR_SHARING_VIOLATION) + "; the port is in use by another program."},
        {CE_OpenFailed, ERROR_FILE_NOT_FOUND, "CNCA0",
         "Unable to open com port (Error: 2): port CNCA0 (\\\\.\\CNCA0): " + notFound +
             "; no such port; see `ortavo-query ports`."},
        // Named in the device namespace already: not prefixed twice.
        {CE_OpenFailed, ERROR_PATH_NOT_FOUND, "\\\\.\\COM30",
         "Unable to open com port (Error: 3): port \\\\.\\COM30: " +
             SystemErrorWords(ERROR_PATH_NOT_FOUND) + "; no such port; see `ortavo-query ports`."},
        // After the opening, an adapter pulled out answers with these.
        {CE_WriteFailed, ERROR_ACCESS_DENIED, "COM7",
         "WriteFile function failed (Error: 5): port COM7 (\\\\.\\COM7): " + denied + "; the device went away."},
        {CE_ClearComFailed, ERROR_BAD_COMMAND, "COM7",
         std::string(EComPort::TextOf(CE_ClearComFailed)) + " (Error: 22): port COM7 (\\\\.\\COM7): " +
             badCommand + "; the device went away."},
        {CE_OpenFailed, ERROR_BAD_COMMAND, "COM7",
         "Unable to open com port (Error: 22): port COM7 (\\\\.\\COM7): " + badCommand + "."},
        // No system error: the fixed text and the port (a closing bracket takes no period).
        {CEPortNotOpen, -1, "COM7",
         std::string(EComPort::TextOf(CEPortNotOpen)) + ": port COM7 (\\\\.\\COM7)"},
    };
    for (const Case& c : cases) {
        const EComPort error(c.code, c.winCode);
        EXPECT_EQ(PortErrorText(error, c.port), c.text) << c.port << " " << c.winCode;
    }
}

TEST(Win32PortErrorText, ARefusalTellsItsReason) {
    const EPortRefused refused(ERROR_ACCESS_DENIED, "port COM3 is the console");
    EXPECT_EQ(PortErrorText(refused, "COM3"),
              "Unable to open com port (Error: 5): port COM3 is the console.");
}

// A real opening of a port that the prefix does not have, through the port component.
TEST(Win32PortErrorText, AnOpeningOfAMissingPortSaysThereIsNoSuchPort) {
    try {
        CreatePlatformSerialSystem()->Open("COM250");
        ADD_FAILURE() << "COM250 opened";
    } catch (const EComPort& error) {
        EXPECT_EQ(PortErrorText(error, "COM250"),
                  "Unable to open com port (Error: 2): port COM250 (\\\\.\\COM250): " +
                      SystemErrorWords(ERROR_FILE_NOT_FOUND) +
                      "; no such port; see `ortavo-query ports`.");
    }
}

// The words go on into a line of the caller's: no line end, no period of their own.
TEST(Win32PortErrorText, TheSystemsWordsEndWhereTheLineGoesOn) {
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                             ERROR_DEVICE_NOT_CONNECTED}) {
        const std::string words = SystemErrorWords(code);
        ASSERT_FALSE(words.empty()) << code;
        EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
        EXPECT_NE(words.back(), '.') << words;
        EXPECT_NE(words.back(), ' ') << words;
    }
    EXPECT_EQ(SystemErrorWords(0x2FFFFFFF), "system error 805306367");
}

}  // namespace
}  // namespace ortavo::query
