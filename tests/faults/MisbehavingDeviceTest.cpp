// What the operator sees when the device or the line misbehaves: the real main window, its
// buttons and its message box, against the simulated device's fault modes.
//
// ORTAVO_FLOOD_SECONDS=60 runs the flood for that long instead of for a few megabytes.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <QPushButton>
#include <QTest>

#include "app/Application.h"
#include "tests/support/gui/BoxWatcher.h"
#include "link/ComLink.h"
#include "link/DeviceQueries.h"
#include "app/Label.h"
#include "app/NumLab.h"
#include "tests/support/ProcessUsage.h"
#include "config/SettingsPath.h"
#include "tools/sim/SimDevice.h"
#include "app/u_testComm.h"

using namespace ortavo;
using namespace std::chrono_literals;

namespace {

// Counts the bytes the port hands over, whoever else gets them.
class ByteCounter : public TComLink {
public:
    void RxBuf(const char*, std::size_t size) override { bytes += size; }
    std::size_t bytes = 0;
};

bool OnlyLetters(const QString& text) {
    for (const QChar c : text)
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    return true;
}

}  // namespace

class MisbehavingDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replyInSingleBytesIsReadWhole();
    void garbageCountsAsAVoltageAndStaysBeforeTheNextLine();
    void junkAllTheTimeGivesVoltagesAndNoFirmwareLine();
    void floodKeepsMemoryFlatAndTheNextReplyShows();
    void lateBatteryReplyNeverReachesTheLabel();
    void hangUpThenBackWorksAgainAfterReopening();

private:
    TfrmHW& ShowWindow(sim::SimOptions options);
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Runs the window's loop until counter has seen bytes more bytes.
    bool HandedOver(std::size_t bytes, int timeoutMs = 5000);

    std::unique_ptr<test::BoxWatcher> boxes_;
    std::unique_ptr<sim::SimDevice> device_;
    std::unique_ptr<TfrmHW> window_;
    ByteCounter counter_;
};

void MisbehavingDeviceTest::init() {
    std::filesystem::remove(SettingsFilePath());
    boxes_ = std::make_unique<test::BoxWatcher>();
    counter_.bytes = 0;
}

void MisbehavingDeviceTest::cleanup() {
    if (window_ && window_->ComPort.HasLink())
        window_->ComPort.UnRegisterLink(&counter_);
    window_.reset();
    device_.reset();
    boxes_.reset();
    std::filesystem::remove(SettingsFilePath());
}

TfrmHW& MisbehavingDeviceTest::ShowWindow(sim::SimOptions options) {
    device_ = std::make_unique<sim::SimDevice>(std::move(options));
    device_->Start();
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    window_->show();
    window_->ComPort.SetPort(device_->SlavePath());
    window_->ComPort.RegisterLink(&counter_);
    return *window_;
}

bool MisbehavingDeviceTest::HandedOver(std::size_t bytes, int timeoutMs) {
    const std::size_t target = counter_.bytes + bytes;
    return QTest::qWaitFor([&] { return counter_.bytes >= target; }, timeoutMs);
}

void MisbehavingDeviceTest::replyInSingleBytesIsReadWhole() {
    sim::SimOptions options;
    options.mode = sim::SimMode::Split;
    options.delay = 10ms;
    TfrmHW& w = ShowWindow(options);
    Click(w.btnGetBattery);
    QCOMPARE(w.numVolt->Text(), QStringLiteral("3.00"));
    QCOMPARE(boxes_->Boxes().size(), 0);
}

// The protocol has no framing: any two bytes are a voltage, and text without CR LF waits in
// the framer for the next line.
void MisbehavingDeviceTest::garbageCountsAsAVoltageAndStaysBeforeTheNextLine() {
    sim::SimOptions options;
    options.mode = sim::SimMode::Garbage;
    options.garbage = std::string("\x93\x9B junk");
    TfrmHW& w = ShowWindow(options);

    Click(w.btnGetBattery);
    QCOMPARE(boxes_->Boxes().size(), 0);
    QCOMPARE(w.numVolt->Value(), BatteryVolts(0x93, 0x9B));
    QCOMPARE(w.numVolt->Text(), QStringLiteral("233.36"));

    Click(w.btnGetFW);
    QVERIFY(device_->WaitForCommands(2, 5s));
    QVERIFY(HandedOver(options.garbage->size()));
    QCOMPARE(w.lblFWversion->Caption(), QString());

    device_->SetMode(sim::SimMode::Normal);
    Click(w.btnGetFW);
    QTRY_VERIFY_WITH_TIMEOUT(!w.lblFWversion->Caption().isEmpty(), 5000);
    QCOMPARE(w.lblFWversion->Caption(), QString::fromLatin1("\x93\x9B junkV1.2"));
    QCOMPARE(boxes_->Boxes().size(), 0);
}

// A device that sends letters without end: every battery query shows two of them as a
// voltage, without an error, and no firmware line ever comes.
void MisbehavingDeviceTest::junkAllTheTimeGivesVoltagesAndNoFirmwareLine() {
    sim::SimOptions options;
    options.mode = sim::SimMode::Flood;
    TfrmHW& w = ShowWindow(options);

    for (int query = 0; query < 3; ++query) {
        Click(w.btnGetBattery);
        QCOMPARE(boxes_->Boxes().size(), 0);
        bool twoLetters = false;
        for (unsigned char a = 'A'; a <= 'Z'; ++a)
            for (unsigned char b = 'A'; b <= 'Z'; ++b)
                twoLetters = twoLetters || w.numVolt->Value() == BatteryVolts(a, b);
        QVERIFY2(twoLetters, qPrintable(w.numVolt->Text()));
    }

    Click(w.btnGetFW);
    QVERIFY(HandedOver(4096));
    QCOMPARE(w.lblFWversion->Caption(), QString());
    QCOMPARE(boxes_->Boxes().size(), 0);
}

// Megabytes (at 115200 bit/s, minutes of a real line) without a CR LF while the port is open: the framer drops them at its limit, so
// memory stays flat; once the flood stops, the next reply shows, behind at most what the
// framer was holding and what was under way.
void MisbehavingDeviceTest::floodKeepsMemoryFlatAndTheNextReplyShows() {
    sim::SimOptions options;
    options.mode = sim::SimMode::Flood;
    options.floodChunk = 4096;
    options.floodInterval = 1ms;
    TfrmHW& w = ShowWindow(options);

    const char* seconds = std::getenv("ORTAVO_FLOOD_SECONDS");
    const auto duration = std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 0);
    const std::size_t floodBytes = duration.count() > 0 ? 0 : 3u << 20;

    Click(w.btnGetFW);
    QVERIFY(HandedOver(256u << 10));  // the flood is under way
    const std::size_t residentBefore = test::ResidentKiB();
    std::size_t residentPeak = residentBefore;
    const std::size_t start = counter_.bytes;
    const auto started = std::chrono::steady_clock::now();
    const auto done = [&] {
        residentPeak = std::max(residentPeak, test::ResidentKiB());
        return counter_.bytes - start >= floodBytes &&
               std::chrono::steady_clock::now() - started >= duration;
    };
    QTRY_VERIFY_WITH_TIMEOUT(done(), static_cast<int>(60000 + duration.count() * 1000));
    const double mib = static_cast<double>(counter_.bytes - start) / (1 << 20);
    qInfo("flood: %.1f MiB handed over, resident memory %zu KiB -> peak %zu KiB", mib,
          residentBefore, residentPeak);
    // Kept, the flood would be three times this slack at least.
    if (test::kResidentMemoryMeaningful)
        QVERIFY2(residentPeak < residentBefore + 1024, "resident memory grew under the flood");
    QCOMPARE(w.lblFWversion->Caption(), QString());

    device_->SetMode(sim::SimMode::Normal);
    Click(w.btnGetFW);
    QTRY_VERIFY_WITH_TIMEOUT(w.lblFWversion->Caption().endsWith(QStringLiteral("V1.2")), 5000);
    const QString before = w.lblFWversion->Caption().chopped(4);
    QVERIFY2(OnlyLetters(before), qPrintable(before));
    QVERIFY2(before.size() < w.ComDataPacket.MaxBufferSize() + static_cast<int>(options.floodChunk),
             qPrintable(QString::number(before.size())));
    QCOMPARE(boxes_->Boxes().size(), 0);
}

// The reply comes after the query gave up: the operator got the time-out's message, and the
// two bytes must not turn up later as text, neither on their own nor in front of the next
// firmware line.
void MisbehavingDeviceTest::lateBatteryReplyNeverReachesTheLabel() {
    sim::SimOptions options;
    TfrmHW& w = ShowWindow(options);
    Click(w.btnGetFW);
    QTRY_COMPARE_WITH_TIMEOUT(w.lblFWversion->Caption(), QStringLiteral("V1.2"), 5000);
    w.numVolt->SetValue(1.5);

    device_->SetMode(sim::SimMode::Slow);
    device_->SetDelay(1300ms);
    Click(w.btnGetBattery);
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().front().text,
             QStringLiteral("The device did not answer the battery query."));
    QCOMPARE(w.numVolt->Value(), 1.5);
    // Nothing shows when the reply is dropped, so there is nothing to wait for but the time
    // by which it has come: 1.3 s after the command, the time-out was 1 s.
    QTest::qWait(800);
    QCOMPARE(w.lblFWversion->Caption(), QStringLiteral("V1.2"));

    device_->SetMode(sim::SimMode::Normal);
    Click(w.btnGetFW);
    QTRY_VERIFY_WITH_TIMEOUT(!w.lblFWversion->Caption().isEmpty(), 5000);
    QCOMPARE(w.lblFWversion->Caption(), QStringLiteral("V1.2"));
    QCOMPARE(boxes_->Boxes().size(), 1);
}

// The device goes away while the port is open (unplugged, or its terminal closed) and comes
// back under the same name: the next query names the real problem, "Close COM-port" works,
// and once the device is back the next query opens the port again and works.
void MisbehavingDeviceTest::hangUpThenBackWorksAgainAfterReopening() {
    const std::string link =
        (std::filesystem::temp_directory_path() / ("ortavo-faults-" + std::to_string(::getpid())))
            .string();
    sim::SimOptions options;
    options.linkPath = link;
    TfrmHW& w = ShowWindow(options);
    w.ComPort.SetPort(link);
    Click(w.btnGetBattery);
    QCOMPARE(w.numVolt->Text(), QStringLiteral("3.00"));

    device_->HangUp();
    // The port notices the hang-up on its event thread and closes itself once that has been
    // handed over.
    QTRY_VERIFY_WITH_TIMEOUT(!w.ComPort.Connected(), 5000);
    // The device's name goes with it, as an unplugged adapter's does; left behind, it could
    // come to name another test's new terminal.
    std::filesystem::remove(link);
    Click(w.btnGetBattery);
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().front().text, QStringLiteral("Unable to open com port (Error: 2)"));
    QCOMPARE(w.numVolt->Text(), QStringLiteral("3.00"));
    Click(w.Button1);
    QCOMPARE(boxes_->Boxes().size(), 1);

    device_->Stop();
    device_->SetBatteryRaw(1023);
    device_->Start();  // plugged in again: a new terminal behind the same name
    Click(w.btnGetBattery);
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(w.numVolt->Text(), QStringLiteral("5.99"));
    QVERIFY(w.ComPort.Connected());
    std::filesystem::remove(link);
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    MisbehavingDeviceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MisbehavingDeviceTest.moc"
