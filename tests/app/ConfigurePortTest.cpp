// "Configure COM-port" through the real window: the setup dialog, then the settings file,
// whether the operator chose OK or Cancel; and the simulated device picked as a registered
// virtual port, then asked for its battery at the rate picked. The Windows build runs the
// same cases under Wine, apart from those that need a Linux line or Linux's virtual ports.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/Application.h"
#include "tests/support/gui/BoxWatcher.h"
#include "tests/support/registry/MemoryRegistry.h"
#include "app/NumLab.h"
#include "config/SettingsPath.h"
#include "tests/support/gui/SetupDialogDriver.h"
#include "tests/support/device/TestDevice.h"
#include "app/u_testComm.h"

#ifndef _WIN32
#include "tests/support/device/posix/LineReadback.h"
#include "registry/posix/VirtualPorts.h"
#endif

using namespace ortavo;
using namespace std::chrono_literals;

namespace {

std::string ReadSettings() {
    std::ifstream in(SettingsFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HasLine(const std::string& file, const std::string& line) {
    return file.find(line + "\r\n") != std::string::npos;
}

#ifndef _WIN32
// Another program's lock of the settings file, held through a descriptor that may only read:
// anyone who may read the file can hold it.
class TReaderLock {
public:
    TReaderLock() : fd_(::open(SettingsFilePath().c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            qFatal("cannot lock the settings file");
    }
    TReaderLock(const TReaderLock&) = delete;
    TReaderLock& operator=(const TReaderLock&) = delete;
    ~TReaderLock() { Release(); }
    void Release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Counts the paint events of one widget.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

const std::string kOperatorsFile =
    "[ComPort]\r\nPort=COM4\r\nBaudRate=9600\r\nStopBits=2\r\nDataBits=7\r\n"
    "Parity=Even\r\nFlowControl=None\r\n";
#endif

}  // namespace

class ConfigurePortTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cancelAfterPickingStoresTheUnchangedSettings();
    void unknownPortStoresAnEmptyPort();
    void customBaudIsStoredWithItsRate();
    void failedReopenShowsTheOpenFailureAndStoresNothing();
#ifndef _WIN32
    // Linux's own refusal of a line (1.5 stop bits beside 8 data bits), which Wine's COM
    // port reports otherwise.
    void lineTheDriverRefusesIsShownKeptAndNotStored();
    // Linux's virtual ports (links in the runtime folder) and the line read back through a
    // second descriptor of the pseudo-terminal.
    void registeredSimulatorPickedAt9600AnswersThere();
    // Another program's flock of the settings file.
    void lockHeldAtStartLeavesTheFileToWhatTheOperatorChanges();
    void windowRepaintsAndClosesWhileAStoreWaitsForALock();
#endif

private:
    TfrmHW& Window() {
        return *window_;
    }
    void Configure() {
        QTest::mouseClick(window_->btnConfigCOM, Qt::LeftButton);
    }

    std::unique_ptr<TfrmHW> window_;
    std::unique_ptr<test::BoxWatcher> boxes_;
    test::TMemoryRegistry registry_;
};

void ConfigurePortTest::init() {
    std::filesystem::remove(SettingsFilePath());
    boxes_ = std::make_unique<test::BoxWatcher>();
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    registry_ = test::TMemoryRegistry();
    registry_.SetSerialComm(
        {test::String("\\Device\\Serial2", "COM3"), test::String("\\Device\\Serial3", "COM4")});
    window_->RegistrySource = registry_.Source();
    window_->show();
}

void ConfigurePortTest::cleanup() {
    window_.reset();
    boxes_.reset();
    std::filesystem::remove(SettingsFilePath());
}

void ConfigurePortTest::cancelAfterPickingStoresTheUnchangedSettings() {
    test::OnSetupDialog([](TComSetupFrm& d) {
        test::Pick(d.Combo1, QStringLiteral("COM4"));
        test::Pick(d.Combo2, QStringLiteral("Custom"));
        test::Pick(d.Combo6, QStringLiteral("Hardware"));
        d.Button2->click();
    });
    Configure();
    QCOMPARE(ReadSettings(), std::string("[ComPort]\r\n"
                                         "Port=COM1\r\n"
                                         "BaudRate=115200\r\n"
                                         "StopBits=1\r\n"
                                         "DataBits=8\r\n"
                                         "Parity=None\r\n"
                                         "FlowControl=None\r\n"));
    QVERIFY(boxes_->Boxes().isEmpty());
}

void ConfigurePortTest::unknownPortStoresAnEmptyPort() {
    // COM1, the window's port, is not registered: the field opens empty and OK empties it.
    test::OnSetupDialog([](TComSetupFrm& d) {
        QCOMPARE(d.Combo1->currentIndex(), -1);
        d.Button1->click();
    });
    Configure();
    QVERIFY(HasLine(ReadSettings(), "Port="));
    QCOMPARE(Window().ComPort.Port(), std::string());
}

void ConfigurePortTest::customBaudIsStoredWithItsRate() {
    test::OnSetupDialog([](TComSetupFrm& d) {
        test::Pick(d.Combo1, QStringLiteral("COM3"));
        test::Pick(d.Combo2, QStringLiteral("Custom"));
        d.Button1->click();
    });
    Configure();
    const std::string file = ReadSettings();
    QVERIFY(HasLine(file, "Port=COM3"));
    QVERIFY(HasLine(file, "BaudRate=Custom\r\nCustomBaudRate=9600"));
}

void ConfigurePortTest::failedReopenShowsTheOpenFailureAndStoresNothing() {
    test::TTestDevice device;
    Window().ComPort.SetPort(device.PortName());
    QTest::mouseClick(Window().btnGetBattery, Qt::LeftButton);
    QVERIFY(Window().ComPort.Connected());

    const std::string gone = test::TTestDevice::MissingPort();
    registry_.SetSerialComm({test::String("gone", gone)});
    test::OnSetupDialog([&gone](TComSetupFrm& d) {
        test::Pick(d.Combo1, QString::fromStdString(gone));
        d.Button1->click();
    });
    Configure();
    QTRY_COMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().first().text, QStringLiteral("Unable to open com port (Error: 2)"));
    QVERIFY(!std::filesystem::exists(SettingsFilePath()));
    QVERIFY(!Window().ComPort.Connected());
    QCOMPARE(Window().ComPort.Port(), gone);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

#ifndef _WIN32
void ConfigurePortTest::lineTheDriverRefusesIsShownKeptAndNotStored() {
    sim::SimDevice device;
    device.Start();
    Window().ComPort.SetPort(device.SlavePath());
    Window().ComPort.SetConnected(true);
    registry_.SetSerialComm({test::String("virtual port sim", device.SlavePath())});

    // A Linux line runs 1.5 stop bits with 5 data bits only, so sending this line fails.
    test::OnSetupDialog([](TComSetupFrm& d) {
        test::Pick(d.Combo4, QStringLiteral("1.5"));
        d.Button1->click();
    });
    Configure();
    QTRY_COMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().first().text,
             QStringLiteral("SetCommState function failed (Error: 22)"));
    QVERIFY(!std::filesystem::exists(SettingsFilePath()));
    QVERIFY(Window().ComPort.Connected());
    QCOMPARE(Window().ComPort.StopBits(), TStopBits::sbOne5StopBits);
    QCOMPARE(Window().ComPort.BatchDepth(), 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void ConfigurePortTest::registeredSimulatorPickedAt9600AnswersThere() {
    // As ortavo-sim --register does it, under this test's runtime folder.
    const std::filesystem::path folder = VirtualPortsFolder();
    MakeVirtualPortsFolder(folder);
    const std::string name = "ortavo-sim-" + std::to_string(getpid());
    const std::string link = (folder / name).string();
    sim::SimOptions options;
    options.linkPath = link;
    sim::SimDevice device(options);
    device.Start();
    test::TLineWatch line(device.SlavePath());
    Window().RegistrySource = OpenSystemRegistry;

    QTest::mouseClick(Window().btnFindCOMs, Qt::LeftButton);
    // By the link's name alone, which the port looks up in the virtual ports folder.
    QVERIFY(!Window()
                 .lbCOMs
                 ->findItems(QString::fromStdString("virtual port\r assigned as: " + name),
                             Qt::MatchExactly)
                 .isEmpty());

    test::OnSetupDialog([&name](TComSetupFrm& d) {
        test::Pick(d.Combo1, QString::fromStdString(name));
        test::Pick(d.Combo2, QStringLiteral("9600"));
        d.Button1->click();
    });
    Configure();
    const std::string file = ReadSettings();
    QVERIFY2(HasLine(file, "Port=" + name), file.c_str());
    QVERIFY(HasLine(file, "BaudRate=9600"));

    QTest::mouseClick(Window().btnGetBattery, Qt::LeftButton);
    QVERIFY(boxes_->Boxes().isEmpty());
    QCOMPARE(Window().numVolt->Value(), 3.0);
    QCOMPARE(line.Read().speed, 9600);
    QCOMPARE(device.CommandCount(), std::size_t{1});
}

// The load at the start could not read the file: the window goes on with its defaults, and
// neither Cancel nor OK writes them over what the file says; OK writes what was changed.
void ConfigurePortTest::lockHeldAtStartLeavesTheFileToWhatTheOperatorChanges() {
    window_.reset();
    { std::ofstream(SettingsFilePath(), std::ios::binary) << kOperatorsFile; }
    TReaderLock lock;
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    window_->RegistrySource = registry_.Source();
    window_->SettingsLockWait = 100ms;
    window_->show();
    QCoreApplication::processEvents();  // the load's wait, once the window is up
    QCOMPARE(Window().SettingsLoad.File.Outcome, TFileReadOutcome::Locked);
    QCOMPARE(Window().ComPort.Port(), std::string("COM1"));
    lock.Release();

    test::OnSetupDialog([](TComSetupFrm& d) { d.Button2->click(); });
    Configure();
    QCOMPARE(ReadSettings(), kOperatorsFile);

    test::OnSetupDialog([](TComSetupFrm& d) {
        test::Pick(d.Combo1, QStringLiteral("COM3"));
        d.Button1->click();
    });
    Configure();
    std::string expected = kOperatorsFile;
    expected.replace(expected.find("COM4"), 4, "COM3");
    QCOMPARE(ReadSettings(), expected);
    QVERIFY(boxes_->Boxes().isEmpty());
}

// A store that waits for another program's lock leaves the window live: it repaints, takes
// no clicks meanwhile, and its close ends the wait at once, writing nothing and showing no
// failure.
void ConfigurePortTest::windowRepaintsAndClosesWhileAStoreWaitsForALock() {
    { std::ofstream(SettingsFilePath(), std::ios::binary) << kOperatorsFile; }
    TReaderLock lock;
    Window().SettingsLockWait = 20s;
    TPaintCounter counter(Window());
    int paintsBefore = -1;
    int paintsDuring = -1;
    QTimer::singleShot(200ms, [&] {
        paintsBefore = counter.paints;
        Window().update();
        QTest::mouseClick(Window().btnFindCOMs, Qt::LeftButton);  // dropped while waiting
        QTimer::singleShot(300ms, [&] {
            paintsDuring = counter.paints;
            Window().close();  // what the window manager's close button does
        });
    });
    test::OnSetupDialog([](TComSetupFrm& d) { d.Button2->click(); });
    QElapsedTimer elapsed;
    elapsed.start();
    Configure();
    QVERIFY2(elapsed.elapsed() < 10000, "the store held the window for its whole wait");
    QVERIFY(paintsBefore >= 0);
    QVERIFY(paintsDuring > paintsBefore);
    QCOMPARE(Window().lbCOMs->count(), 0);
    QVERIFY(!Window().isVisible());
    QCOMPARE(ReadSettings(), kOperatorsFile);
    QVERIFY(boxes_->Boxes().isEmpty());
}
#endif

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    ConfigurePortTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConfigurePortTest.moc"
