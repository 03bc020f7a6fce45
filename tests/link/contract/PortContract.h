#pragma once
// The contract of TComPort that every serial backend keeps, as typed suites over the
// backend's line fixture. A backend's test program instantiates them all once:
//   ORTAVO_INSTANTIATE_PORT_CONTRACT(PtyLine);

#include "tests/link/contract/PortData.h"
#include "tests/link/contract/PortEventThread.h"
#include "tests/link/contract/PortHangUp.h"
#include "tests/link/contract/PortLateBytes.h"
#include "tests/link/contract/PortOpenClose.h"

// One line for every suite of the contract. Each suite's name is its instantiation's too,
// so that CTest names a case by its suite and the line's type:
// PortData.WrittenBytes...<ortavo::test::PtyLine>.
#define ORTAVO_INSTANTIATE_PORT_CONTRACT(Line)                           \
    INSTANTIATE_TYPED_TEST_SUITE_P(PortData, PortData, Line);           \
    INSTANTIATE_TYPED_TEST_SUITE_P(PortOpenClose, PortOpenClose, Line); \
    INSTANTIATE_TYPED_TEST_SUITE_P(PortEventThread, PortEventThread, Line); \
    INSTANTIATE_TYPED_TEST_SUITE_P(PortHangUp, PortHangUp, Line);       \
    INSTANTIATE_TYPED_TEST_SUITE_P(PortLateBytes, PortLateBytes, Line)
