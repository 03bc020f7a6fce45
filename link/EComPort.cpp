/*
 * Turns a serial error code and an optional system error number into the exception's message and
 * its stored WinCode(). One filter decides whether the number counts, and both message and
 * WinCode() use its result, so the two agree. The constructor that takes a message bypasses the
 * filter and the text table.
 */
#include "link/EComPort.h"

#include <string>

namespace ortavo {
namespace {

// A code listed here loses its number even when the caller passes one; CE_RegError, unlike
// CE_RegFailed, is not listed and keeps it.
bool NeverCarriesNumber(int code) {
    switch (code) {
        case CE_InvalidAsync:
        case CE_ConnChangeProp:
        case CE_StoreFailed:
        case CE_LoadFailed:
        case CE_RegFailed:
        case CE_HasLink:
        case CEPortNotOpen: return true;
        default: return false;
    }
}

// Zero and negative numbers become -1. Code 1 with 5 gives 5; CE_HasLink with 5 gives -1.
int WinCodeFor(int code, int systemError) {
    return (systemError > 0 && !NeverCarriesNumber(code)) ? systemError : -1;
}

// Expects a winCode already filtered by WinCodeFor: code 1 with 5 reads "Unable to open com port
// (Error: 5)".
std::string MessageFor(int code, int winCode) {
    std::string message = EComPort::TextOf(code);
    if (winCode > 0)
        message += " (Error: " + std::to_string(winCode) + ")";
    return message;
}

}  // namespace

// The filter runs twice because the base class is built before winCode_ has a value.
EComPort::EComPort(int code, int systemError)
    : Exception(MessageFor(code, WinCodeFor(code, systemError))),
      code_(code),
      winCode_(WinCodeFor(code, systemError)) {}

EComPort::EComPort(int code, std::string message)
    : Exception(std::move(message)), code_(code), winCode_(-1) {}

// Returns string literals, so the pointer never dangles; an unknown code gives an empty text
// rather than null, which MessageFor needs to build its std::string.
const char* EComPort::TextOf(int code) {
    switch (code) {
        case CE_OpenFailed: return "Unable to open com port";
        case CE_WriteFailed: return "WriteFile function failed";
        case CE_ReadFailed: return "ReadFile function failed";
        case CE_InvalidAsync: return "Invalid Async parameter";
        case CE_PurgeFailed: return "PurgeComm function failed";
        case CE_AsyncCheck: return "Unable to get async status";
        case CE_SetStateFailed: return "SetCommState function failed";
        case CE_TimeoutsFailed: return "SetCommTimeouts failed";
        case CE_SetupComFailed: return "SetupComm function failed";
        case CE_ClearComFailed: return "ClearCommError function failed";
        case CE_ModemStatFailed: return "GetCommModemStatus function failed";
        case CE_EscapeComFailed: return "EscapeCommFunction function failed";
        case CE_TransmitFailed: return "TransmitCommChar function failed";
        case CE_ConnChangeProp: return "Cannot set property while connected";
        case CE_EnumPortsFailed: return "EnumPorts function failed";
        case CE_StoreFailed: return "Failed to store settings";
        case CE_LoadFailed: return "Failed to load settings";
        case CE_RegFailed: return "Link (un)registration failed";
        case CE_LedStateFailed: return "Cannot change led state if ComPort is selected";
        case CE_ThreadCreated: return "Cannot wait for event if event thread is created";
        case CE_WaitFailed: return "WaitForEvent method failed";
        case CE_HasLink: return "A component is linked to OnRxBuf event";
        case CE_RegError: return "Registry error";
        case CEPortNotOpen: return "Port Not Open";
        default: return "";
    }
}

}  // namespace ortavo
