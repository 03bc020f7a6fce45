#pragma once
// The serial layer's error: a code from 1 to 24, its fixed text and, where the failing
// system call gave one, the system error number appended as " (Error: n)".

#include "base/Exception.h"

namespace ortavo {

enum TComErrorCode : int {
    CE_OpenFailed = 1,
    CE_WriteFailed = 2,
    CE_ReadFailed = 3,
    CE_InvalidAsync = 4,
    CE_PurgeFailed = 5,
    CE_AsyncCheck = 6,
    CE_SetStateFailed = 7,
    CE_TimeoutsFailed = 8,
    CE_SetupComFailed = 9,
    CE_ClearComFailed = 10,
    CE_ModemStatFailed = 11,
    CE_EscapeComFailed = 12,
    CE_TransmitFailed = 13,
    CE_ConnChangeProp = 14,
    CE_EnumPortsFailed = 15,
    CE_StoreFailed = 16,
    CE_LoadFailed = 17,
    CE_RegFailed = 18,
    CE_LedStateFailed = 19,
    CE_ThreadCreated = 20,
    CE_WaitFailed = 21,
    CE_HasLink = 22,
    CE_RegError = 23,
    CEPortNotOpen = 24,
};

class EComPort : public Exception {
public:
    // systemError > 0 is appended to the message, except for the codes that never carry one;
    // otherwise WinCode() is -1.
    explicit EComPort(int code, int systemError = -1);
    // A failure the code's fixed text does not describe (the device not answering, say):
    // the given message, no system error number.
    EComPort(int code, std::string message);

    int Code() const noexcept { return code_; }
    int WinCode() const noexcept { return winCode_; }

    // The fixed text of a code, without any error number.
    static const char* TextOf(int code);

private:
    int code_;
    int winCode_;
};

}  // namespace ortavo
