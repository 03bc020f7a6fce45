// The port's answers to a late reply and to a device that goes away, through the real main
// window and its message box, against the simulated device.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTest>

#include "app/Application.h"
#include "tests/support/gui/BoxWatcher.h"
#include "tests/support/posix/HeldDescriptors.h"
#include "app/Label.h"
#include "app/NumLab.h"
#include "config/SettingsPath.h"
#include "tools/sim/SimDevice.h"
#include "app/u_testComm.h"

using namespace ortavo;
using namespace std::chrono_literals;

class LateReplyAndHangUpTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lateBatteryReplyBehindTheNextFirmwareCommand();
    void hangUpDuringAQueryClosesThePortTillTheDeviceIsBack();

private:
    TfrmHW& ShowWindow(sim::SimOptions options);
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<test::BoxWatcher> boxes_;
    std::unique_ptr<sim::SimDevice> device_;
    std::unique_ptr<TfrmHW> window_;
    std::vector<std::string> packets_;
    std::filesystem::path folder_;
};

void LateReplyAndHangUpTest::init() {
    std::filesystem::remove(SettingsFilePath());
    boxes_ = std::make_unique<test::BoxWatcher>();
    packets_.clear();
    std::string folder =
        (std::filesystem::temp_directory_path() / "ortavo-line-faults-XXXXXX").string();
    QVERIFY(mkdtemp(folder.data()) != nullptr);
    folder_ = folder;
}

void LateReplyAndHangUpTest::cleanup() {
    window_.reset();
    device_.reset();
    boxes_.reset();
    std::filesystem::remove(SettingsFilePath());
    std::filesystem::remove_all(folder_);
}

// The device is reached through a link, as udev names an adapter, so that it can go away
// and come back under the same port name.
TfrmHW& LateReplyAndHangUpTest::ShowWindow(sim::SimOptions options) {
    options.linkPath = (folder_ / "port").string();
    device_ = std::make_unique<sim::SimDevice>(std::move(options));
    device_->Start();
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    window_->show();
    window_->ComPort.SetPort(device_->Options().linkPath);
    auto shown = window_->ComDataPacket.OnPacket;
    window_->ComDataPacket.OnPacket = [this, shown](TComDataPacket* sender,
                                                    const std::string& str) {
        packets_.push_back(str);
        shown(sender, str);
    };
    return *window_;
}

// The operator presses "Get FW version" as soon as the time-out's box is gone: the battery
// reply, 1.5 s late, is still owed then. It must not begin the firmware line, nor show on its
// own before it.
void LateReplyAndHangUpTest::lateBatteryReplyBehindTheNextFirmwareCommand() {
    sim::SimOptions options;
    options.mode = sim::SimMode::Slow;
    options.delay = 1500ms;
    TfrmHW& w = ShowWindow(options);
    Click(w.btnGetBattery);
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().front().text,
             QStringLiteral("The device did not answer the battery query."));

    Click(w.btnGetFW);
    QVERIFY(device_->WaitForCommands(2, 5s));
    QTRY_VERIFY_WITH_TIMEOUT(!packets_.empty(), 6000);
    QCOMPARE(packets_, std::vector<std::string>{"V1.2"});
    QCOMPARE(w.lblFWversion->Caption(), QStringLiteral("V1.2"));
    QCOMPARE(boxes_->Boxes().size(), 1);
}

// The device goes away while a battery query waits for its reply. The operator sees that
// failure once; then the port closes itself, so that the next query says that the device is
// missing, and once it is back the next query works without "Close COM-port".
void LateReplyAndHangUpTest::hangUpDuringAQueryClosesThePortTillTheDeviceIsBack() {
    sim::SimOptions options;
    options.hangUpAfter = 2;
    TfrmHW& w = ShowWindow(options);
    Click(w.btnGetBattery);
    QCOMPARE(w.numVolt->Text(), QStringLiteral("3.00"));

    const std::string terminal = device_->SlavePath();
    Click(w.btnGetBattery);
    QVERIFY(device_->WaitForHangUp(5s));
    QCOMPARE(boxes_->Boxes().size(), 1);
    // The write or the wait for the reply, whichever meets the hang-up, fails with EIO.
    QVERIFY2(boxes_->Boxes().back().text.endsWith(QStringLiteral(" function failed (Error: 5)")),
             qPrintable(boxes_->Boxes().back().text));
    QTRY_VERIFY_WITH_TIMEOUT(!w.ComPort.Connected(), 5000);
    // Let go with the closing, not at the next click: a descriptor held on an unplugged
    // adapter keeps its tty number, and the adapter plugged back in gets another one.
    QCOMPARE(test::HeldDescriptors(terminal), 0);
    QCOMPARE(w.numVolt->Text(), QStringLiteral("3.00"));

    device_->Stop();  // unplugged: the name is gone
    Click(w.btnGetBattery);
    QCOMPARE(boxes_->Boxes().size(), 2);
    QCOMPARE(boxes_->Boxes().back().text, QStringLiteral("Unable to open com port (Error: 2)"));

    device_->SetBatteryRaw(1023);
    device_->Start();  // plugged in again: a new terminal behind the same name
    Click(w.btnGetBattery);
    QCOMPARE(boxes_->Boxes().size(), 2);
    QCOMPARE(w.numVolt->Text(), QStringLiteral("5.99"));
    QVERIFY(w.ComPort.Connected());
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    LateReplyAndHangUpTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LateReplyAndHangUpTest.moc"
