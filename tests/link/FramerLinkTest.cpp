// Linking framers to ports: registration rules and the port going away first.

#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ortavo {
namespace {

// Gives the code of the EComPort that the step raises, or 0 if it raises nothing. Exceptions of
// other types pass through and fail the test.
int CodeOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const EComPort& e) {
        return e.Code();
    }
    return 0;
}

class FramerLink : public testing::Test {
protected:
    // Members are destroyed in reverse order, so a framer still linked at the end of a test goes
    // before its port, and the port before the hand-over it was built with.
    THandOver handOver;
    TComPort port{handOver};
    TComDataPacket framer;
};

TEST_F(FramerLink, SetComPortRegistersOnce) {
    framer.SetComPort(&port);
    EXPECT_EQ(framer.ComPort(), &port);
    EXPECT_TRUE(port.HasLink());
    framer.SetComPort(&port);  // the port it has already: no second registration
    framer.SetComPort(nullptr);
    EXPECT_EQ(framer.ComPort(), nullptr);
    EXPECT_FALSE(port.HasLink());
}

TEST_F(FramerLink, RegistrationErrors) {
    framer.SetComPort(&port);
    // Registering a link twice directly is an error, whereas SetComPort with the port already set
    // is quietly accepted.
    EXPECT_EQ(CodeOf([&] { port.RegisterLink(&framer); }), CE_RegFailed);
    TComDataPacket unlinked;
    EXPECT_EQ(CodeOf([&] { port.UnRegisterLink(&unlinked); }), CE_RegFailed);
    // The setting is refused while a link is registered and keeps its old value; once the framer
    // has left, the same call succeeds.
    EXPECT_EQ(CodeOf([&] { port.SetTriggersOnRxChar(true); }), CE_HasLink);
    EXPECT_FALSE(port.TriggersOnRxChar());

    framer.SetComPort(nullptr);
    port.SetTriggersOnRxChar(true);
    EXPECT_TRUE(port.TriggersOnRxChar());
}

TEST_F(FramerLink, MovingToAnotherPortLeavesTheFirst) {
    TComPort other(handOver);
    framer.SetComPort(&port);
    framer.SetComPort(&other);
    EXPECT_EQ(framer.ComPort(), &other);
    EXPECT_FALSE(port.HasLink());
    EXPECT_TRUE(other.HasLink());
}

TEST_F(FramerLink, DestroyedFramerDetaches) {
    {
        TComDataPacket shortLived;
        shortLived.SetComPort(&port);
        EXPECT_TRUE(port.HasLink());
    }
    // Without the detaching, the port would keep a pointer to a destroyed framer.
    EXPECT_FALSE(port.HasLink());
}

TEST_F(FramerLink, PortDestroyedFirstIsForgotten) {
    // Held on the heap so that the port can be destroyed while the framer is still linked to it.
    auto shortLived = std::make_unique<TComPort>(handOver);
    framer.SetComPort(shortLived.get());
    shortLived.reset();
    EXPECT_EQ(framer.ComPort(), nullptr);
    framer.SetComPort(&port);  // nothing left to unregister from
    EXPECT_EQ(framer.ComPort(), &port);
}

}  // namespace
}  // namespace ortavo
