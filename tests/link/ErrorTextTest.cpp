/*
 * Checks what an EComPort error reports about itself: its message, its code and its system error
 * number. One table of codes and texts drives two tests, first without a system error number and
 * then with 13, and a separate set names the codes expected to drop that number. The last two
 * tests cover numbers around zero and catching the error through its base class.
 */
#include "link/EComPort.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ortavo {
namespace {

struct CodeText {
    int code;
    const char* text;
};

// The texts are written out again here, so a changed message fails the tests. Both loops see only
// what this table holds, so a new code stays unchecked until it gets a row.
constexpr CodeText kTexts[] = {
    {1, "Unable to open com port"},
    {2, "WriteFile function failed"},
    {3, "ReadFile function failed"},
    {4, "Invalid Async parameter"},
    {5, "PurgeComm function failed"},
    {6, "Unable to get async status"},
    {7, "SetCommState function failed"},
    {8, "SetCommTimeouts failed"},
    {9, "SetupComm function failed"},
    {10, "ClearCommError function failed"},
    {11, "GetCommModemStatus function failed"},
    {12, "EscapeCommFunction function failed"},
    {13, "TransmitCommChar function failed"},
    {14, "Cannot set property while connected"},
    {15, "EnumPorts function failed"},
    {16, "Failed to store settings"},
    {17, "Failed to load settings"},
    {18, "Link (un)registration failed"},
    {19, "Cannot change led state if ComPort is selected"},
    {20, "Cannot wait for event if event thread is created"},
    {21, "WaitForEvent method failed"},
    {22, "A component is linked to OnRxBuf event"},
    {23, "Registry error"},
    {24, "Port Not Open"},
};

// Codes that ignore a system error number passed to them: with 13 given, code 14 keeps its bare
// text and WinCode() stays -1, while code 1 ends in " (Error: 13)".
const std::set<int> kNeverNumbered = {4, 14, 16, 17, 18, 22, 24};

TEST(ErrorText, EveryCodeHasItsTextAloneWithoutSystemError) {
    for (const auto& [code, text] : kTexts) {
        SCOPED_TRACE(code);
        const EComPort error(code);
        EXPECT_EQ(error.Message(), text);
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(error.Code(), code);
        // -1 is how WinCode() says that there is no system error number.
        EXPECT_EQ(error.WinCode(), -1);
    }
}

TEST(ErrorText, SystemErrorIsAppendedExceptWhereACodeNeverCarriesOne) {
    for (const auto& [code, text] : kTexts) {
        SCOPED_TRACE(code);
        const EComPort error(code, 13);
        if (kNeverNumbered.count(code)) {
            EXPECT_EQ(error.Message(), text);
            EXPECT_EQ(error.WinCode(), -1);
        } else {
            EXPECT_EQ(error.Message(), std::string(text) + " (Error: 13)");
            EXPECT_EQ(error.WinCode(), 13);
        }
    }
}

TEST(ErrorText, OnlyNumbersAboveZeroAreAppended) {
    // Zero and negative numbers count as none, and the value given isn't kept: -5 also comes back
    // as -1. The smallest number that shows is 1.
    for (const int systemError : {0, -1, -5}) {
        const EComPort error(CE_OpenFailed, systemError);
        EXPECT_EQ(error.Message(), "Unable to open com port");
        EXPECT_EQ(error.WinCode(), -1);
    }
    EXPECT_EQ(EComPort(CE_OpenFailed, 1).Message(), "Unable to open com port (Error: 1)");
}

TEST(ErrorText, IsAnExceptionCarryingTheMessage) {
    try {
        throw EComPort(CE_WriteFailed, 5);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "WriteFile function failed (Error: 5)");
    }
}

}  // namespace
}  // namespace ortavo
