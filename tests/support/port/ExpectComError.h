#pragma once
// Checks that an action raises the serial error with the given code and system error number
// (-1: none) and, where the test gives one, exactly the given message.

#include "link/EComPort.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ortavo::test {

template <typename Action>
void ExpectCode(Action action, int code, int winCode,
                const std::optional<std::string>& message = std::nullopt) {
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), code) << e.Message();
        EXPECT_EQ(e.WinCode(), winCode) << e.Message();
        if (message) {
            EXPECT_EQ(e.Message(), *message);
        }
    }
}

}  // namespace ortavo::test
