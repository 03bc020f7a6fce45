#pragma once
// Checks that an action raises the serial error with the given code and system error number.

#include "EComPort.h"

#include <gtest/gtest.h>

namespace ortavo::test {

template <typename Action>
void ExpectCode(Action action, int code, int winCode) {
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(e.WinCode(), winCode);
    }
}

}  // namespace ortavo::test
